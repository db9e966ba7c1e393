object frmInvoices: TForm
  Left = 120
  Top = 80
  Width = 720
  Height = 460
  Caption = #1053#1072#1082#1083#1072#1076#1085#1099#1077
  PixelsPerInch = 96
  TextHeight = 13
  object grdList: xbGrid
    Left = 8
    Top = 8
    Width = 688
    Height = 368
    Anchors = [akLeft, akTop, akRight, akBottom]
    DataSource = dsList
    IdGrid = 'FRMINVOICES'
    OptionsEh = [dghIncSearch]
    Columns = <
      item
        FieldName = 'NUM'
        Width = 90
      end
      item
        FieldName = 'DDATE'
        Width = 90
      end
      item
        FieldName = 'PARTNER'
        Width = 90
      end
      item
        FieldName = 'STORE'
        Width = 60
      end
      item
        FieldName = 'TOTAL'
        Width = 120
      end
      item
        FieldName = 'POSTED'
        Width = 90
      end>
  end
  object btnNew: xbButton
    Left = 8
    Top = 388
    Width = 110
    Height = 25
    Anchors = [akLeft, akBottom]
    Caption = #1053#1086#1074#1072#1103
  end
  object btnOpen: xbButton
    Left = 124
    Top = 388
    Width = 110
    Height = 25
    Anchors = [akLeft, akBottom]
    Caption = #1054#1090#1082#1088#1099#1090#1100
  end
  object btnClose: xbButton
    Left = 240
    Top = 388
    Width = 110
    Height = 25
    Anchors = [akLeft, akBottom]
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
