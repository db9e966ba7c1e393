object frmDoc: TForm
  Left = 100
  Top = 90
  Width = 500
  Height = 320
  Caption = 'Document'
  ClientHeight = 300
  PixelsPerInch = 96
  TextHeight = 13
  OnActivate = NoSuchHandler
  object Pages: xbPageControl
    Left = 0
    Top = 0
    Width = 480
    Height = 200
    object Tab1: xbTabSheet
      Caption = 'Rows'
      object Grid1: xbGrid
        Left = 0
        Top = 0
        Width = 470
        Height = 170
        DataSource = dsDocs
        IdGrid = 'DOCS'
        Columns = <
          item
            FieldName = 'NAME'
          end
          item
            FieldName = 'SUMMA'
          end>
      end
    end
    object Tab2: xbTabSheet
      Caption = 'Head'
      object edName: xbEdit
        Left = 8
        Top = 8
        Width = 120
        Height = 21
        DataSource = dsDocs
        DataField = 'SUMMA'
      end
    end
  end
  object btnSave: xbButton
    Left = 10
    Top = 230
    Width = 75
    Height = 25
    Caption = 'Save'
    Glyph.Data = {0011}
  end
  object OK: xbButton
    Left = 100
    Top = 230
    Width = 75
    Height = 25
    ModalResult = 1
  end
  object btnOK: xbButton
    Left = 190
    Top = 230
    Width = 75
    Height = 25
    ModalResult = 3
  end
  object btnUp: xbButton
    Left = 380
    Top = 260
    Width = 75
    Height = 25
  end
  object chkFlag: xbCheckBox
    Left = 280
    Top = 230
    Width = 90
    Height = 17
  end
  object dsDocs: TDataSource
    DataSet = tbDocs
  end
  object tbDocs: TZorvDataset
  end
  object bo: TBObject
  end
end
