object frmOrder: TForm
  Left = 369
  Top = -5
  Width = 418
  Color = 16771295
  Caption = #1047#1072#1082#1072#1079' '#8470' №''1'''
  Font.Charset = RUSSIAN_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = [fsBold, fsItalic]
  KeyPreview = True
  OnClose = FormClose
  PixelsPerInch = 96
  object pnlTop: TTestPanel
    Align = alTop
    Caption = ''
    Hint = 'first line'#13#10 +
      'second line'
    object edName: TTestEdit [0]
      Left = 8
      Anchors = [akLeft, akTop, akRight]
      Text = 'Привет'
      ClickKey = 16430
      Color = $00E1EAEB
      Font.Style = []
      OnClick = xbClick
      OnKeyDown = xbKeyDown
    end
    object imgLogo: TTestImage
      Picture.Data = {
        0A0B0C00FF
        7f}
    end
  end
  object memNotes: TTestMemo
    Lines.Strings = (
      'one'
      ''
      'three '#39'q'#39)
  end
  object grdLines: TTestGrid
    DataSource = dsLines
    Options = [dgTitles, dgRowSelect]
    Columns = <
      item
        FieldName = 'NAME'
        Title.Caption = 'Name'
        Title.Font.Style = [fsUnderline]
        Width = 120
      end
      item
        Color = clInfoBk
        FieldName = 'QTY'
        PickList.Strings = (
          '1'
          '2')
      end>
  end
  object dsLines: TTestDataSource
    AutoEdit = False
    Ratio = 1.25
  end
end
