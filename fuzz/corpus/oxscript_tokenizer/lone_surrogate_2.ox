aZb@"//\udf0737"]:
