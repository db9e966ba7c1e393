object frmInvoice: TForm
  Left = 140
  Top = 90
  Width = 720
  Height = 500
  Caption = #1053#1072#1082#1083#1072#1076#1085#1072#1103
  PixelsPerInch = 96
  TextHeight = 13
  object edNum: xbLabelEdit
    Left = 8
    Top = 8
    Width = 240
    Height = 21
    Caption = #1053#1086#1084#1077#1088
    LabelWidth = 90
    DataField = 'NUM'
    DataSource = dsHead
    ReadOnly = True
  end
  object edDate: xbLabelEditCalend
    Left = 260
    Top = 8
    Width = 240
    Height = 21
    Caption = #1044#1072#1090#1072
    LabelWidth = 60
    DataField = 'DDATE'
    DataSource = dsHead
    VisibleButton = True
  end
  object edPartner: xbLabelEditRefer
    Left = 8
    Top = 36
    Width = 240
    Height = 21
    Caption = #1050#1086#1085#1090#1088#1072#1075#1077#1085#1090
    LabelWidth = 90
    DataField = 'PARTNER'
    DataSource = dsHead
    VisibleButton = True
    IsHarbourRefer = False
  end
  object lbPartnerName: xbLabel
    Left = 260
    Top = 40
    Width = 430
    Height = 13
    Caption = ''
  end
  object edStore: xbLabelEditRefer
    Left = 8
    Top = 64
    Width = 240
    Height = 21
    Caption = #1057#1082#1083#1072#1076
    LabelWidth = 90
    DataField = 'STORE'
    DataSource = dsHead
    VisibleButton = True
    IsHarbourRefer = False
  end
  object lbState: xbLabel
    Left = 260
    Top = 68
    Width = 430
    Height = 13
    Caption = ''
  end
  object grdLines: xbGrid
    Left = 8
    Top = 96
    Width = 688
    Height = 300
    DataSource = dsLines
    IdGrid = 'FRMINVOICELINES'
    Columns = <
      item
        FieldName = 'LINE'
        Width = 40
      end
      item
        FieldName = 'GOOD'
        Width = 90
      end
      item
        FieldName = 'NAME'
        Width = 250
      end
      item
        FieldName = 'QTY'
        Width = 90
      end
      item
        FieldName = 'PRICE'
        Width = 90
      end
      item
        FieldName = 'SUMMA'
        Width = 110
      end>
  end
  object lbTotal: xbLabel
    Left = 460
    Top = 402
    Width = 236
    Height = 13
    Caption = ''
  end
  object btnAddGood: xbButton
    Left = 8
    Top = 424
    Width = 130
    Height = 25
    Caption = #1044#1086#1073#1072#1074#1080#1090#1100#32#1090#1086#1074#1072#1088
  end
  object btnSave: xbButton
    Left = 144
    Top = 424
    Width = 110
    Height = 25
    Caption = #1047#1072#1087#1080#1089#1072#1090#1100
  end
  object btnPost: xbButton
    Left = 260
    Top = 424
    Width = 110
    Height = 25
    Caption = #1055#1088#1086#1074#1077#1089#1090#1080
  end
  object btnPrint: xbButton
    Left = 492
    Top = 424
    Width = 110
    Height = 25
    Caption = #1055#1077#1095#1072#1090#1100
  end
  object btnToFile: xbButton
    Left = 608
    Top = 424
    Width = 88
    Height = 25
    Caption = #1042#32#80#68#70
  end
  object btnClose: xbButton
    Left = 376
    Top = 424
    Width = 110
    Height = 25
    Caption = #1047#1072#1082#1088#1099#1090#1100
  end
  object dsHead: TDataSource
    DataSet = tbHead
  end
  object tbHead: TZorvDataset
    BObject = boHead
  end
  object boHead: TBObject
  end
  object dsLines: TDataSource
    DataSet = tbLines
  end
  object tbLines: TZorvDataset
    BObject = boLines
  end
  object boLines: TBObject
  end
end
