object frmStores: TForm
  Left = 120
  Top = 80
  Width = 660
  Height = 360
  Caption = #1057#1082#1083#1072#1076#1099
  PixelsPerInch = 96
  TextHeight = 13
  object lbFilter: xbLabel
    Left = 8
    Top = 12
    Width = 120
    Height = 13
    Caption = #1054#1090#1073#1086#1088#32#1087#1086#32#1085#1072#1079#1074#1072#1085#1080#1102
  end
  object edFilter: xbEdit
    Left = 136
    Top = 8
    Width = 200
    Height = 21
  end
  object btnFilter: xbButton
    Left = 344
    Top = 6
    Width = 90
    Height = 25
    Caption = #1054#1090#1086#1073#1088#1072#1090#1100
  end
  object btnByCode: xbButton
    Left = 440
    Top = 6
    Width = 90
    Height = 25
    Caption = #1055#1086#32#1082#1086#1076#1091
  end
  object btnByName: xbButton
    Left = 536
    Top = 6
    Width = 110
    Height = 25
    Caption = #1055#1086#32#1085#1072#1079#1074#1072#1085#1080#1102
  end
  object grdList: xbGrid
    Left = 8
    Top = 40
    Width = 528
    Height = 240
    DataSource = dsList
    SearchMenuNameVar = 'oSearch'
    IdGrid = 'FRMSTORES'
    OptionsEh = [dghIncSearch]
    Columns = <
          item
            FieldName = 'CODE'
            Width = 80
          end
          item
            FieldName = 'NAME'
            Width = 330
          end>
  end
  object btnChoose: xbButton
    Left = 8
    Top = 288
    Width = 90
    Height = 25
    Caption = #1042#1099#1073#1088#1072#1090#1100
  end
  object btnClose: xbButton
    Left = 104
    Top = 288
    Width = 90
    Height = 25
    Caption = #1047#1072#1082#1088#1099#1090#1100
  end
  object dsList: TDataSource
    DataSet = tbList
  end
  object tbList: TZorvDataset
    BObject = bo
  end
  object bo: TBObject
  end
end
