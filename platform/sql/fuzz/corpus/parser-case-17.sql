select a;
  from t && comment
 where a#1