object frmGoods: TForm
  Left = 0
  Top = 0
  Width = 420
  Height = 330
  Caption = 'Goods'
  object pnlHead: xbPanel
    Left = 0
    Top = 0
    Width = 410
    Height = 140
    object edName: xbLabelEdit
      Left = 8
      Top = 8
      Width = 300
      Height = 21
      Caption = 'Name'
      LabelWidth = 100
      DataField = 'NAME'
      DataSource = srcGoods
      Mystery = 12
    end
    object edSum: xbLabelEditCalc
      Left = 8
      Top = 34
      Width = 300
      Height = 21
      Caption = 'Sum'
      LabelWidth = 100
      DataField = 'SUMMA'
      DataSource = srcGoods
    end
    object edDate: xbLabelEditCalend
      Left = 8
      Top = 60
      Width = 300
      Height = 21
      Caption = 'Date'
      LabelWidth = 100
      DataField = 'DOCDATE'
      DataSource = srcGoods
      VisibleButton = True
      EnabledColor = clRed
    end
    object cbPaid: xbCheckBox
      Left = 8
      Top = 86
      Caption = 'Paid'
      DataField = 'PAID'
      DataSource = srcGoods
      ValueChecked = #1044#1072';'#1044
      ValueUnchecked = #1053#1077#1090';'#1053
    end
    object cbKind: xbLabelCombo
      Left = 8
      Top = 110
      Width = 300
      Caption = 'Kind'
      LabelWidth = 100
      Items.Strings = (
        'Goods'
        'Service')
    end
  end
  object Pages: xbPageControl
    Left = 0
    Top = 144
    Width = 410
    Height = 120
    object Tab1: TTabSheet
      Caption = 'One'
      object edNote: xbLabelEditButton
        Left = 8
        Top = 8
        ClearFields = 'NAME'
      end
    end
    object Tab2: TTabSheet
      Caption = 'Two'
    end
  end
  object btnOk: xbButton
    Left = 240
    Top = 270
    Caption = 'OK'
    ModalResult = 1
    Mystery = 1
  end
  object btnCancel: xbButton
    Left = 324
    Top = 270
    Caption = 'Cancel'
    Cancel = True
    ModalResult = 2
  end
  object srcGoods: TDataSource
  end
end
