// The catalogue of the shell's exports that other libraries call by name (the host callbacks the
// bridge binds, the script-window callbacks, the other exports scripts reach): each as a function
// type by export name, and each parameter through which an export writes into the caller's memory
// with the room the caller gives (ZORV_DS_FUNC_BUFFERS). It lives beneath both of its sides: the
// shell defines every export with exactly its type (ZORV_DS_FUNC_CHECK fails to compile on a
// difference), the bridge binds and calls them through these types, EXECUTESHELLMETHOD converts a
// script's values by them, and the tests walk the same lists. The names and argument lists are
// script-visible: EXECUTESHELLMETHOD reaches every one of them by name.
//
// Conventions (every export):
// - Plain C calling convention. Texts in are NUL-terminated Windows-1251; a null text is the
//   empty text; the export copies what it keeps.
// - Yes/no answers are 32-bit -1 (true) and 0 (false), except where the result is uint8_t (1/0).
// - Forms, controls, data sets, menus and script windows travel as ObjectId, the shell's checked
//   32-bit id of the object (0 = none). A session's client (DynVMSession.hostConsole, set by the
//   shell with vmSetClient) holds its script window's ObjectId, so the bridge hands it on as one.
// - Script values (a script object, a linked variable, a code block, seek keys) travel as the
//   VM's item; the shell takes a grip when it keeps one.
// - char* results are shell-heap texts: the caller copies them and gives them back with
//   DFreeShellMemory; null stands for the empty text. DSendBuffer's const char* answer is not
//   the caller's to free.
// - A buffer the shell writes into is as large as its row of ZORV_DS_FUNC_BUFFERS says the caller
//   gives; the export never writes past that room (an answer that does not fit is not written and
//   its length is answered as 0). Where the system's argument list carries no size, a sized form
//   of the export stands beside it under the name with "Sized" (ZORV_DS_FUNC_SIZED), and the
//   bridge calls that one with the room it really has.
#pragma once
#include <cstdint>
#include <iterator>
#include <string_view>
#include <type_traits>

#include "platform/vm/zorvvm.h"

namespace zorv::dsfunc {

using ObjectId = uint32_t;
using WindowHandle = uint32_t;  // a window id of the shell, 0 = none

// ---- message boxes ----
using YesNoCancelMsg2 = int32_t(const char* text, int32_t defaultButton, int32_t unused, int32_t buttonsBelow);
using YesNoMsg2 = int32_t(const char* text, int32_t defaultButton, int32_t unused, int32_t buttonsBelow);
using OkCancelMsg2 = int32_t(const char* text, int32_t defaultButton, int32_t unused, int32_t buttonsBelow);
using ConfirmMsg2 = uint8_t(const char* text, int32_t defaultButton, int32_t unused, int32_t buttonsBelow);
using CustomMsg2 = int32_t(const char* caption, const char* text, const char* buttons, int32_t icon,
                           int32_t buttonsBelow);
using ErrorMsg2 = void(const char* text, int32_t unused, int32_t buttonsBelow);
using WarningMsg2 = void(const char* text, int32_t unused, int32_t buttonsBelow);
using DebugErrorMsg = void(const char* text);
using Send_Message = void(int32_t unused, const char* text);
using D_MBox = int32_t(const char* caption, const char* text, int32_t flags);
using SetMsgFont2 = void(const char* fontName, int32_t size);

// ---- progress, status, hints, busy panel, long operations, closing ----
// The session and window arguments of the progress and status calls are not read.
using ProgressInit2 = int32_t(DynVMSession* vm, ObjectId window, int32_t maxLow, int32_t maxHigh, const char* caption);
using ProgressUpdate2 = int32_t(DynVMSession* vm, ObjectId window, int64_t position);
using ProgressUpdateCaption2 = int32_t(DynVMSession* vm, ObjectId window, const char* caption);
using ProgressHide2 = int32_t();
using UpdateStatusText2 = int32_t(DynVMSession* vm, ObjectId window, int32_t unused, const char* text);
using ShowHint = void(ObjectId control, int32_t x, int32_t y, const char* text);
using HideHint = void();
using DShowBusyPanel = void(ObjectId form, const char* text);
using DHideBusyPanel = void(ObjectId form);
using DIsBusyPanel = int32_t(ObjectId form);  // 1 shown, 0 not
using SetLongTimeModeOn = void();
using SetLongTimeModeOff = void();
using GetLongTimeModeState = uint8_t();  // 0, 1 or 2
using DEnableZorv5 = uint8_t(int32_t enable);
using DCancelGlobalClose = void();
using CloseApp = void();

// ---- forms, controls and properties ----
using dloaddfmfile = ObjectId(const char* fileOrText, VMItem* scriptObject);
using DSetModalVisible = int32_t(ObjectId form, int32_t modal, int32_t visible);
using DCloseForm = void(ObjectId form);
using UpdateBeforeSave = int32_t(ObjectId form);
using dlinkcontrol = ObjectId(const char* componentName, ObjectId form, VMItem* variable);
using dsetboolbyptr = void(ObjectId component, const char* property, int32_t value);
using dgetboolbyptr = int32_t(ObjectId component, const char* property);
using dsetintbyptr = void(ObjectId component, const char* property, int32_t value);
using dgetintbyptr = int32_t(ObjectId component, const char* property);
using dsetstrbyptr = void(ObjectId component, const char* property, const char* value);
using dgetstrbyptr = char*(ObjectId component, const char* property);
using DSetColumnBoolByPtr = void(ObjectId grid, int32_t column, const char* property, int32_t value);
using DGetColumnBoolByPtr = int32_t(ObjectId grid, int32_t column, const char* property);
using DSetColumnIntByPtr = void(ObjectId grid, int32_t column, const char* property, int32_t value);
using DGetColumnIntByPtr = int32_t(ObjectId grid, int32_t column, const char* property);
using DSetColumnStrByPtr = void(ObjectId grid, int32_t column, const char* property, const char* value);
using DGetColumnStrByPtr = char*(ObjectId grid, int32_t column, const char* property);
using dcomboadditem = void(ObjectId combo, const char* text);
using dcombodelitem = int32_t(ObjectId combo, int32_t index);
using dcombosetstyle = int32_t(ObjectId combo, int32_t style);
// The code block (or null) becomes the new item's help context; the answer is the new item.
using DAddMenuItem = ObjectId(ObjectId menuOrItem, const char* caption, VMItem* block, int32_t tag);
using dpopupmenupopup = void(ObjectId menu, int32_t x, int32_t y);
using DSetFocusToControl = void(ObjectId control);
using DMoveOnNextControl = void(ObjectId control);
using DMoveOnPrevControl = void(ObjectId control);
using DSetActive = void(ObjectId control);
using DSetHotKey = void(ObjectId unused, const char* shortcut);
using DAddHotKey = int32_t(ObjectId form, const char* shortcut);  // the new action's tag, -1 on failure
using dsethiddentoolbarbuttons = void(ObjectId form, const char* names);
// *length receives the text's length and the text with its NUL goes into buffer (kTextCapacity
// bytes); a text that does not fit is not written and its length is 0.
using GetCodeSubsystemActiveForm = void(char* buffer, int32_t* length);
using GetIDSubsystemActiveForm = void(char* buffer, int32_t* length);
using GetIDStartNodeActiveForm = void(char* buffer, int32_t* length);
using drefercallerexecute = int32_t(ObjectId referCaller);
using DSetDataSetToRefer = int32_t(ObjectId referCallerOrEdit, ObjectId dataSet);
using DOpenDialogExecute = int32_t(ObjectId dialog);
using dcontrolupdate = int32_t();
using dcontrolgethandle = int32_t();

// ---- data sets ----
using DSetDataset = void(ObjectId dataSet, ObjectId dataSource);
using DCloseAllDatasets = void(ObjectId form);
using DGetFieldIntProperty = int32_t(ObjectId dataSet, const char* fieldName, const char* property);
using DGetFieldStrProperty = char*(ObjectId dataSet, int32_t fieldIndex, const char* property);
using DSetFieldStrProperty = int32_t(ObjectId dataSet, int32_t fieldIndex, const char* property, const char* value);
using DSetFieldValue = void(ObjectId dataSet, const char* fieldName, const char* value);
using DDSSeek = int32_t(ObjectId dataSet, VMItem* a, VMItem* b, VMItem* c);
using DDatasetScope = void(ObjectId dataSet, VMItem* a, VMItem* b, VMItem* c);
using DRecNo = int32_t(ObjectId dataSet);
using DRecCount = int32_t(ObjectId dataSet);
using DEof = int32_t(ObjectId dataSet);
using DBof = int32_t(ObjectId dataSet);
using DGoTop = int32_t(ObjectId dataSet);
using DGoBottom = int32_t(ObjectId dataSet);
using DSkip = int32_t(ObjectId dataSet, int32_t count);
using DGoTo = int32_t(ObjectId dataSet, int32_t recNo);
using DGoPosition = int32_t(ObjectId dataSet, double position);
using DReCall = int32_t(ObjectId dataSet);
using DAppend = void(ObjectId dataSet);
using Dx_isMark = int32_t(ObjectId dataSet, int32_t flag);
using DMarkAll = int32_t(ObjectId dataSet, int32_t flag);
using DLocate = int32_t(ObjectId dataSet, const char* expression);
using DFilter = int32_t(ObjectId dataSet, const char* expression);
using DMySetFilter = int32_t(ObjectId dataSet, const char* expression, int32_t f1, int32_t f2, int32_t f3, int32_t f4,
                             int32_t f5);
using DMyCloseFilter = int32_t(ObjectId dataSet, int32_t f1, int32_t f2);
using dcallrefresh = void(ObjectId component);
using ddatasetrefresh = void(ObjectId component);
using dDatasetUC = void(ObjectId dataSet);

// ---- reports ----
using FR_PrintReport = int32_t(const char* templateGuid, int32_t flag, const char* secondGuid, int32_t n);
using FR_PrintReportDialog = int32_t(const char* text1, int32_t flag, const char* text2, int32_t n);
// A template prepared straight into a PDF or XLSX file (by the name's extension), no preview: -1 written.
using FR_PrintReportToFile = int32_t(const char* templateGuid, const char* fileName, const char* secondGuid, int32_t n);
using ZDA_SelectCategory = int32_t(const char* text1, char* guid, char* name, const char* text4, int32_t* k1,
                                   int32_t* k2);
using FR_SelectReportTemplate = int32_t(const char* category, char* templateGuid, int32_t* n, char* name,
                                        int32_t* flag, const char* text6, char* outGuid, int32_t* flags,
                                        const char* text9);
using FR_SetTemplateDefault = void(const char* category, uint8_t doIt);
using ZDA_GetNameByGUID = int32_t(const char* guid, int32_t flag, char* name);
using ZDA_GetParentCategoryGUID = int32_t(char* guid, int32_t* n, int32_t flag);
using ZDA_Upgrade2 = int32_t(const char* s1, const char* s2, const char* s3, int32_t object, const char* s4,
                             const char* s5, const char* s6, const char* s7, int32_t k1, int32_t k2, int32_t k3);
using ZDA_Upgrade = ZDA_Upgrade2;
using BrowseFolder = int32_t(const char* startFolder, const char* text2, char* folder, int32_t flags);
using ZDA_AddTable = int32_t(const char* text);
using ZDA_CloseDatabase = int32_t(const char* path);
using ZDA_OpenDatabase = int32_t(const char* path, const char* text2);
using ZDA_CreatePro = int32_t();
using ZDA_CopyTable = int32_t(const char* text1, const char* text2, int32_t object, const char* text3);
using ZDA_Szv4 = int32_t(int32_t object, const char* s1, const char* s2, const char* s3, int32_t k1, int32_t k2,
                         const char* s4, int32_t k3, int32_t k4, int32_t k5);
using ZDA_Change_Fields = int32_t(const char* text, int32_t object);
using FR_ShowArcReport = int32_t(int32_t unused, const char* text);
using ZDA_Call_Function = void(const char* text1, const char* text2, uint8_t* data, int32_t* n, int32_t size);
using FR_PrintDefault = void(int32_t unused, const char* category, const char* text2, int32_t flag);
using FR_RunReportDesigner = int32_t(const char* text1, const char* text2, const char* text3, int32_t n);
using SetFrPublic = void(const char* name, const char* value);
using SetFR_PathToDBWork = void(const char* path);

// ---- shell services ----
using DPopFile = char*(const char* s1, const char* initialFolder, const char* s3, const char* title,
                       const char* filter);
using ShowGraBoxMenu = char*(const char* items, DynVMSession* session, int32_t flag);
using DSrvSetLock = int32_t(ObjectId form, const char* name, int32_t mode, int32_t show, int32_t* state, int32_t keep);
using DSrvIsLockedStr = int32_t(ObjectId form, const char* name, int32_t* state);
using DAll_Index = int32_t(const char* text1, const char* text2, int32_t f1, int32_t f2, int32_t f3, int32_t f4,
                           int32_t k7, int32_t* state, int32_t showMessage, const char* dbPath, const char* dbKind,
                           int32_t windowLimit, int32_t keepDictionary);
using DExecuteCmd = int32_t(const char* command, const char* text, char** block, int32_t* length);
using DSendBuffer = const char*(const char* command, const char* text);
using DGetExePath = char*();
using GetServerName = void(char* buffer, int32_t* length);
using GetServerPort = int32_t();
using GetRoleGuid = void(char* buffer, int32_t* length);
using GetCurrentDataBaseType = void(char* buffer, int32_t* length);
using DShowCalendar = char*(const char* yyyymmdd);
using DShowCalculator = int32_t(double* value);
using dstartcube = void(const char* s1, const char* s2, const char* s3);
using StartXLSSheet = void(const char* fileName);
using DFreeShellMemory = int32_t(void* block);
using InitVM = void(DynVMSession* vm);

// ---- between VM sessions ----
using DRunGrayFromBlue = WindowHandle(int32_t mode, const char* module, const char* params, int32_t k2);
using DCallGrayFunc = int32_t(DynVMSession* caller);
using DSetVarNamePublicArrayForGrayVM = void(const char* name, const char* value);
using DSetVarNamePublicToNILForGrayVM = void(const char* name);

// ---- label-info file ----
using DSaveLabelInfoDat = void(const char* unused, const char* enterpriseGuid);
using DWriteLabelInfoDat = void(const char* enterpriseGuid);

// ---- the console-mode script window (the window is the session's client) ----
using dcreate_child_form = WindowHandle(DynVMSession* vm, const char* nodeId, const char* subsystemId,
                                        const char* dateText);
using dshow_child_form = void(DynVMSession* vm, ObjectId window);
using ddestroy_child_form = void(DynVMSession* vm, ObjectId window);
using dBlueInit = int32_t(ObjectId window, int32_t* fontKind, double* cellWidth, double* cellHeight);
using daddbutton = int32_t(DynVMSession* vm, ObjectId window, const char* caption, int32_t dropDown, int32_t keyCode,
                           VMItem* block, const char* hint, int32_t enabled);
using daddmenu = ObjectId(DynVMSession* vm, ObjectId window, const char* caption, int32_t identifier, VMItem* block,
                          const char* hint, int32_t enabled);
using dhidebuttons = void(DynVMSession* vm, ObjectId window);
using DEndAddButtons = void(ObjectId window);
using denablemenu = int32_t(ObjectId window, int32_t identifier, int32_t enable);
using denablebutton = int32_t(ObjectId window, int32_t position, int32_t enable);
using DispClear = void(DynVMSession* vm, ObjectId window);
using DCreateListView = int32_t(ObjectId window, int32_t topRow);
using DHideListView = int32_t(ObjectId window);
using DColsListView = int32_t(ObjectId window, const char* columns);
using DFillListView = int32_t(ObjectId window, const char* rows);
using DFocusListView = int32_t(ObjectId window);
using DVisibleListView = int32_t(ObjectId window);
using DCreateMemo = int32_t(ObjectId window, int32_t top, int32_t left, int32_t bottom, int32_t right,
                            int32_t caretColumn, int32_t caretRow, const char* text);
using DHideMemo = int32_t(ObjectId window);
// Copies the memo's characters (no NUL), at most as many as DGetMemoTextLength last answered for
// the window (the room its caller made), stores the caret and answers 0.
using DGetMemoText = int32_t(ObjectId window, char* buffer, int32_t* column, int32_t* line);
using DGetMemoTextLength = int32_t(ObjectId window);
using DInsertMemoText = int32_t(ObjectId window, const char* text);
using dmouserow = int32_t(DynVMSession* vm, ObjectId window);
using dmousecol = int32_t(DynVMSession* vm, ObjectId window);
using ShowHideF10 = uint8_t(DynVMSession* vm, ObjectId window, int32_t show);
using vmstop = void(ObjectId window);
using DStartFormState = void(int32_t started, ObjectId window);

// ---- the shell's other exports that scripts reach ----
using ShowNotepad = void(const char* fileName, const char* title, int32_t modal, int32_t oemText);
using StartViewRtf = int32_t(const char* fileName);  // 1 go on, 2 cancelled
using xbsDebugPrint = void(const char* text);
// The typed parameter block of a stored procedure (kStoredProcRoom bytes a parameter and one
// more); 1 when the procedure ran and the block holds its answers.
using DExecuteSP = int32_t(int32_t onSystem, const char* name, int32_t count, uint8_t* block);
// -1 when the edit was confirmed and the edited text with its NUL (at most kProvodkaCapacity
// bytes) is in text.
using dshowprovodkaeditor = int32_t(int32_t editable, int32_t journalId, char* text);

// ---- the sized forms of the exports above whose argument lists carry no room ----
// As the export of the name without "Sized", with the room the caller really gives.
using GetCodeSubsystemActiveFormSized = void(char* buffer, uint32_t capacity, int32_t* length);
using GetIDSubsystemActiveFormSized = void(char* buffer, uint32_t capacity, int32_t* length);
using GetIDStartNodeActiveFormSized = void(char* buffer, uint32_t capacity, int32_t* length);
using GetServerNameSized = void(char* buffer, uint32_t capacity, int32_t* length);
using GetRoleGuidSized = void(char* buffer, uint32_t capacity, int32_t* length);
using GetCurrentDataBaseTypeSized = void(char* buffer, uint32_t capacity, int32_t* length);
// Copies at most capacity characters of the memo (no NUL) and answers how many it copied.
using DGetMemoTextSized = int32_t(ObjectId window, char* buffer, uint32_t capacity, int32_t* column, int32_t* line);
// Answers longer than the block are not lost once the procedure has run: with `whole` given they
// come back there in a shell-heap block of *wholeLength bytes (the same entries; the caller gives
// it back with DFreeShellMemory) and the block is left as it was. 2: the procedure ran, but its
// answers could not be handed back.
using DExecuteSPSized = int32_t(int32_t onSystem, const char* name, int32_t count, uint8_t* block, uint32_t capacity,
                                char** whole, uint32_t* wholeLength);
using dshowprovodkaeditorSized = int32_t(int32_t editable, int32_t journalId, char* text, uint32_t capacity);

// ---- the room of every buffer an export writes into, or reads a counted run of bytes from ----
inline constexpr uint32_t kTextCapacity = 256;        // identity texts, names, folders (with NUL)
inline constexpr uint32_t kGuidCapacity = 39;         // a GUID text with its NUL
inline constexpr uint32_t kProvodkaCapacity = 32768;  // the posting-template editor's text
inline constexpr uint32_t kStoredProcRoom = 270;      // a stored procedure's parameter in its block

enum class BufferKind : uint8_t {
  Text,        // char*: a text in and out, written with its NUL within the room
  MemoText,    // char*: characters without NUL; the room is what DGetMemoTextLength answered
  HeapBlock,   // char**: receives a shell-heap block; its length comes in the parameter `related`
  Bytes,       // uint8_t*: read only, exactly as many bytes as the parameter `related` says
  ParamBlock,  // uint8_t*: a stored procedure's typed block, read and rewritten in place
};

struct BufferParam {
  std::string_view exportName;
  int param;          // 0-based
  BufferKind kind;
  uint32_t capacity;  // the room in bytes (ParamBlock: a parameter's room, times the count + 1)
  int related;        // HeapBlock: its length cell; Bytes: its size; ParamBlock: the count; else -1
};

}  // namespace zorv::dsfunc

#define ZORV_DS_FUNC_BUFFER_ROW(name, param, kind, capacity, related) \
  ::zorv::dsfunc::BufferParam{#name, param, ::zorv::dsfunc::BufferKind::kind, capacity, related},
// Every parameter through which an export of the catalogue (not a sized form) writes into the
// caller's memory or reads a counted run of its bytes.
#define ZORV_DS_FUNC_BUFFERS(B)                                                                        \
  B(GetCodeSubsystemActiveForm, 0, Text, ::zorv::dsfunc::kTextCapacity, -1)                            \
  B(GetIDSubsystemActiveForm, 0, Text, ::zorv::dsfunc::kTextCapacity, -1)                              \
  B(GetIDStartNodeActiveForm, 0, Text, ::zorv::dsfunc::kTextCapacity, -1)                              \
  B(GetServerName, 0, Text, ::zorv::dsfunc::kTextCapacity, -1)                                         \
  B(GetRoleGuid, 0, Text, ::zorv::dsfunc::kTextCapacity, -1)                                           \
  B(GetCurrentDataBaseType, 0, Text, ::zorv::dsfunc::kTextCapacity, -1)                                \
  B(ZDA_SelectCategory, 1, Text, ::zorv::dsfunc::kGuidCapacity, -1)                                    \
  B(ZDA_SelectCategory, 2, Text, ::zorv::dsfunc::kTextCapacity, -1)                                    \
  B(FR_SelectReportTemplate, 1, Text, ::zorv::dsfunc::kGuidCapacity, -1)                               \
  B(FR_SelectReportTemplate, 3, Text, ::zorv::dsfunc::kTextCapacity, -1)                               \
  B(FR_SelectReportTemplate, 6, Text, ::zorv::dsfunc::kGuidCapacity, -1)                               \
  B(ZDA_GetNameByGUID, 2, Text, ::zorv::dsfunc::kTextCapacity, -1)                                     \
  B(ZDA_GetParentCategoryGUID, 0, Text, ::zorv::dsfunc::kGuidCapacity, -1)                             \
  B(BrowseFolder, 2, Text, ::zorv::dsfunc::kTextCapacity, -1)                                          \
  B(ZDA_Call_Function, 2, Bytes, 0, 4)                                                                 \
  B(DExecuteCmd, 2, HeapBlock, 0, 3)                                                                   \
  B(DGetMemoText, 1, MemoText, 0, -1)                                                                  \
  B(DExecuteSP, 3, ParamBlock, ::zorv::dsfunc::kStoredProcRoom, 2)                                     \
  B(dshowprovodkaeditor, 2, Text, ::zorv::dsfunc::kProvodkaCapacity, -1)

namespace zorv::dsfunc {

inline constexpr BufferParam kBuffers[] = {ZORV_DS_FUNC_BUFFERS(ZORV_DS_FUNC_BUFFER_ROW)};

// The row of an export's parameter; null when the parameter is no buffer.
// The buffer's row in kBuffers, -1 for none. A row number rather than a pointer: GCC's UBSan
// does not let a constant expression compare an element's address with null.
constexpr int BufferRow(std::string_view exportName, int param) {
  for (size_t i = 0; i < std::size(kBuffers); ++i)
    if (kBuffers[i].exportName == exportName && kBuffers[i].param == param) return int(i);
  return -1;
}
constexpr const BufferParam* FindBuffer(std::string_view exportName, int param) {
  const int row = BufferRow(exportName, param);
  return row < 0 ? nullptr : &kBuffers[row];
}

// The room the catalogue's argument list promises for a buffer, given the count where it has one.
constexpr uint32_t BufferRoom(const BufferParam& b, int32_t count = 0) {
  if (b.kind == BufferKind::ParamBlock) return b.capacity * uint32_t(count < 0 ? 0 : count) + 1;
  return b.capacity;
}

}  // namespace zorv::dsfunc

// The host callbacks proper, family by family: messages, progress and status; forms and controls;
// data sets; reports; shell services; between VM sessions; the label-info file.
#define ZORV_DS_FUNC_HOST_CALLBACKS(X)                                                                               \
  X(YesNoCancelMsg2) X(YesNoMsg2) X(OkCancelMsg2) X(ConfirmMsg2) X(CustomMsg2) X(ErrorMsg2) X(WarningMsg2)          \
  X(DebugErrorMsg) X(Send_Message) X(D_MBox) X(SetMsgFont2)                                                        \
  X(ProgressInit2) X(ProgressUpdate2) X(ProgressUpdateCaption2) X(ProgressHide2) X(UpdateStatusText2) X(ShowHint)   \
  X(HideHint) X(DShowBusyPanel) X(DHideBusyPanel) X(DIsBusyPanel) X(SetLongTimeModeOn) X(SetLongTimeModeOff)       \
  X(GetLongTimeModeState) X(DEnableZorv5) X(DCancelGlobalClose) X(CloseApp)                                        \
  X(dloaddfmfile) X(DSetModalVisible) X(DCloseForm) X(UpdateBeforeSave) X(dlinkcontrol) X(dsetboolbyptr)          \
  X(dgetboolbyptr) X(dsetintbyptr) X(dgetintbyptr) X(dsetstrbyptr) X(dgetstrbyptr) X(DSetColumnBoolByPtr)          \
  X(DGetColumnBoolByPtr) X(DSetColumnIntByPtr) X(DGetColumnIntByPtr) X(DSetColumnStrByPtr) X(DGetColumnStrByPtr)   \
  X(dcomboadditem) X(dcombodelitem) X(dcombosetstyle) X(DAddMenuItem) X(dpopupmenupopup) X(DSetFocusToControl)     \
  X(DMoveOnNextControl) X(DMoveOnPrevControl) X(DSetActive) X(DSetHotKey) X(DAddHotKey)                            \
  X(dsethiddentoolbarbuttons) X(GetCodeSubsystemActiveForm) X(GetIDSubsystemActiveForm)                            \
  X(GetIDStartNodeActiveForm) X(drefercallerexecute) X(DSetDataSetToRefer) X(DOpenDialogExecute)                    \
  X(dcontrolupdate) X(dcontrolgethandle)                                                                            \
  X(DSetDataset) X(DCloseAllDatasets) X(DGetFieldIntProperty) X(DGetFieldStrProperty) X(DSetFieldStrProperty)       \
  X(DSetFieldValue) X(DDSSeek) X(DDatasetScope) X(DRecNo) X(DRecCount) X(DEof) X(DBof) X(DGoTop) X(DGoBottom)       \
  X(DSkip) X(DGoTo) X(DGoPosition) X(DReCall) X(DAppend) X(Dx_isMark) X(DMarkAll) X(DLocate) X(DFilter)             \
  X(DMySetFilter) X(DMyCloseFilter) X(dcallrefresh) X(ddatasetrefresh) X(dDatasetUC)                                \
  X(FR_PrintReport) X(FR_PrintReportDialog) X(ZDA_SelectCategory) X(FR_SelectReportTemplate)                       \
  X(FR_SetTemplateDefault) X(ZDA_GetNameByGUID) X(ZDA_GetParentCategoryGUID) X(ZDA_Upgrade2) X(ZDA_Upgrade)        \
  X(BrowseFolder) X(ZDA_AddTable) X(ZDA_CloseDatabase) X(ZDA_OpenDatabase) X(ZDA_CreatePro) X(ZDA_CopyTable)        \
  X(ZDA_Szv4) X(ZDA_Change_Fields) X(FR_ShowArcReport) X(ZDA_Call_Function) X(FR_PrintDefault)                     \
  X(FR_RunReportDesigner) X(SetFrPublic) X(SetFR_PathToDBWork)                                                      \
  X(DPopFile) X(ShowGraBoxMenu) X(DSrvSetLock) X(DSrvIsLockedStr) X(DAll_Index) X(DExecuteCmd) X(DSendBuffer)      \
  X(DGetExePath) X(GetServerName) X(GetServerPort) X(GetRoleGuid) X(GetCurrentDataBaseType) X(DShowCalendar)        \
  X(DShowCalculator) X(dstartcube) X(StartXLSSheet) X(DFreeShellMemory) X(InitVM)                                   \
  X(DRunGrayFromBlue) X(DCallGrayFunc) X(DSetVarNamePublicArrayForGrayVM) X(DSetVarNamePublicToNILForGrayVM)        \
  X(DSaveLabelInfoDat) X(DWriteLabelInfoDat)

// Every export above by name: the host callbacks, the console-mode script window's, and the other
// exports that scripts reach.
#define ZORV_DS_FUNC_CATALOGUE(X)                                                                                    \
  ZORV_DS_FUNC_HOST_CALLBACKS(X)                                                                                    \
  X(dcreate_child_form) X(dshow_child_form) X(ddestroy_child_form) X(dBlueInit) X(daddbutton) X(daddmenu)          \
  X(dhidebuttons) X(DEndAddButtons) X(denablemenu) X(denablebutton) X(DispClear) X(DCreateListView)                 \
  X(DHideListView) X(DColsListView) X(DFillListView) X(DFocusListView) X(DVisibleListView) X(DCreateMemo)          \
  X(DHideMemo) X(DGetMemoText) X(DGetMemoTextLength) X(DInsertMemoText) X(dmouserow) X(dmousecol) X(ShowHideF10)   \
  X(vmstop) X(DStartFormState)                                                                                      \
  X(ShowNotepad) X(StartViewRtf) X(xbsDebugPrint) X(DExecuteSP) X(dshowprovodkaeditor) X(FR_PrintReportToFile)

// The sized forms beside the exports whose argument lists carry no room; the bridge binds these.
#define ZORV_DS_FUNC_SIZED(X)                                                                                        \
  X(GetCodeSubsystemActiveFormSized) X(GetIDSubsystemActiveFormSized) X(GetIDStartNodeActiveFormSized)            \
  X(GetServerNameSized) X(GetRoleGuidSized) X(GetCurrentDataBaseTypeSized) X(DGetMemoTextSized) X(DExecuteSPSized) \
  X(dshowprovodkaeditorSized)

// In the file that defines an export: fails to compile when its argument list differs.
#define ZORV_DS_FUNC_CHECK(name) \
  static_assert(std::is_same_v<decltype(::name), ::zorv::dsfunc::name>, #name " differs from the catalogue")
