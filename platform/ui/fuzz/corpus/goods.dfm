object frmGoods: TForm
  Left = 200
  Top = 120
  Width = 420
  Height = 210
  Caption = #1058#1086#1074#1072#1088
  PixelsPerInch = 96
  TextHeight = 13
  object lbCode: xbLabel
    Left = 12
    Top = 19
    Width = 100
    Height = 13
    Caption = #1050#1086#1076
  end
  object lbName: xbLabel
    Left = 12
    Top = 47
    Width = 100
    Height = 13
    Caption = #1053#1072#1080#1084#1077#1085#1086#1074#1072#1085#1080#1077
  end
  object lbPrice: xbLabel
    Left = 12
    Top = 75
    Width = 100
    Height = 13
    Caption = #1062#1077#1085#1072
  end
  object lbGroup: xbLabel
    Left = 12
    Top = 103
    Width = 100
    Height = 13
    Caption = #1043#1088#1091#1087#1087#1072
  end
  object edCode: xbEdit
    Left = 120
    Top = 16
    Width = 90
    Height = 21
  end
  object edName: xbEdit
    Left = 120
    Top = 44
    Width = 260
    Height = 21
  end
  object edPrice: xbEdit
    Left = 120
    Top = 72
    Width = 90
    Height = 21
  end
  object edGroup: xbEdit
    Left = 120
    Top = 100
    Width = 90
    Height = 21
  end
  object btnSave: xbButton
    Left = 120
    Top = 136
    Width = 90
    Height = 25
    Caption = #1057#1086#1093#1088#1072#1085#1080#1090#1100
  end
  object btnClose: xbButton
    Left = 220
    Top = 136
    Width = 90
    Height = 25
    Caption = #1047#1072#1082#1088#1099#1090#1100
  end
end
