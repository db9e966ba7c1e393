// The report categories data sources are filed in: the category and every category below it (all
// categories for 0), whatever the filter; number, parent, GUID, name, system flag.
FUNCTION pro_category_getfordatasource_PARAMS()
RETURN {{"NCATEGORY", 1, "N"}, {"CDBTYPE", 1, "C"}, {"CFILTER", 1, "C"}, {"CTUNE", 1, "C"}}

FUNCTION pro_category_getfordatasource(nCategory, cDbType, cFilter, cTune)
RETURN pro_category_getwithchildren(nCategory, cDbType, "", cTune)
