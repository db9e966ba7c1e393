// An archived computed form by its identifier: x1 the prepared report bytes, x2 the storage kind
// (1 a file, 2 the bytes here), x3 the variant GUID text, x4 the file name below the enterprise
// database folder. 0 when there is no such archive.
FUNCTION pro_formarc_get(cId, cBody, nKind, cVariant, cFile)
  LOCAL a := SQLEXEC("select body, kind, variant, filename from formarc where id == ?", {cId})
  IF Len(a) == 0
    RETURN 0
  ENDIF
  cBody := a[1][1]
  nKind := a[1][2]
  cVariant := a[1][3]
  cFile := a[1][4]
RETURN 1
