// Script side of the message tests: the VM's message box and error message in the desktop.
FUNCTION Loaded()
RETURN 1

FUNCTION Box(cText)
RETURN D_MBox(cText)

FUNCTION ErrorText(cText)
RETURN Send_Message(7, cText)
