
PRIVATE I
PRIVATE ArrLen
PRIVATE aArr
PRIVATE cKolPokPosition
SetKolPokto("П",0)
SetRound(2)
WriteStr('AB0100V1:'+GetData('V1','N'),"П")
WriteStr('AB0100V3:'+GetData('V3','N'),"П")
WriteStr('AB0100V4:'+GetData('V4','N'),"П")
WriteStr('AB0100V5:'+GetData('V5','N'),"П")
WriteStr('AB0100CV:'+GetData('CV1','C'),"П")
WriteStr('AB0100D1:'+GetData('D1','D'),"П")
WriteStr('AB0200:'+GetData('M2','N')+','+GetData('M3','N')+','+GetData('M1','N'),"П")
WriteStr('FIO:О'+Chr(39)+'Нил',"О")

WriteStr("###","S")
// обработка массива
aArr := GetData("01","A")
I := 2
IF !EMPTY(aArr)
ArrLen := LEN(aArr)
cResult:= "AAA"
While (i <= ArrLen).AND.!EMPTY(Alltrim(cResult))
WriteStr("CD0300A1:"+DoStr(aArr[i][1]),"П")
WriteStr("CD0300A2:"+DoStr(aArr[i][2]),"П")

WriteSTR("###","S")
i := i+1
IF i <= ArrLen
cResult:= ArrToString(aArr[i])
ENDIF
ENDDO
ENDIF


WriteStr("###","S")
// обработка массива
aArr := GetData("01","A")
I := 2
IF !EMPTY(aArr)
ArrLen := LEN(aArr)
cResult:= "AAA"
While (i <= ArrLen).AND.!EMPTY(Alltrim(cResult))
WriteStr("CD0300B1:"+DoStr(aArr[i][1]),"П")
WriteStr("CD0300B2:"+DoStr(aArr[i][2]),"П")

WriteSTR("###","S")
i := i+1
IF i <= ArrLen
cResult:= ArrToString(aArr[i])
ENDIF
ENDDO
ENDIF


WriteStr("###","S")
// обработка массива
aArr := GetData("02","A")
I := 2
IF !EMPTY(aArr)
ArrLen := LEN(aArr)
cResult:= "AAA"
While (i <= ArrLen).AND.!EMPTY(Alltrim(cResult))
WriteStr('CD0400C1:'+DoStr(aArr[i][1]),"П")
WriteStr('CD0400C2:'+DoStr(aArr[i][2]),"П")

WriteSTR("###","S")
i := i+1
IF i <= ArrLen
cResult:= ArrToString(aArr[i])
ENDIF
ENDDO
ENDIF

// Конец раздела 

WriteStrEX(cKolPokPosition,GetKolPok())
WriteSTR("@@@","S")
WriteSTR("===","S")
