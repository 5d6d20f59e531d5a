/* Resource and control ids of the Windows installer's dialogs, shared by dialogs.rc and the
   code. Macros, because the resource compiler reads this file too. The numbers are fixed:
   message blocks and the GUI tests address the controls by them, and one number names
   different controls in different dialogs. The dialogs themselves are named by strings
   ("STARTDLG", ...), which message blocks use as section names. */
#pragma once

/* The program's icon and the bitmap at the side of the start and licence dialogs. */
#define IDI_INSTALLER 100
#define IDB_SIDE_BITMAP 101

/* STARTDLG: the start dialog. */
#define IDC_START_DESTINATION 101 /* combo box with an edit field */
#define IDC_START_BROWSE 102
#define IDC_START_TEXT 103 /* the text pane, later the message window */
#define IDC_START_PROGRESS 104
#define IDC_START_BITMAP 105

/* LICENSEDLG: the licence dialog. */
#define IDC_LICENCE_TEXT 101
#define IDC_LICENCE_BITMAP 102

/* GETPASSWORD1: the password prompt. */
#define IDC_PASSWORD_FIELD 101
#define IDC_PASSWORD_FILE 102 /* the name of the encrypted file */

/* ASKNEXTVOL: the next-volume prompt. */
#define IDC_VOLUME_NAME 101
#define IDC_VOLUME_BROWSE 102

/* REPLACEFILEDLG: the replace prompt; the answer buttons' ids are the dialog's results. */
#define IDC_REPLACE_NAME 101
#define IDC_REPLACE_OLD_ICON 102
#define IDC_REPLACE_NEW_ICON 103
#define IDC_REPLACE_OLD_SIZE 104
#define IDC_REPLACE_NEW_SIZE 105
#define IDC_REPLACE_OLD_TIME 106
#define IDC_REPLACE_NEW_TIME 107
#define IDC_REPLACE_YES 108
#define IDC_REPLACE_NO 109
#define IDC_REPLACE_RENAME 110
#define IDC_REPLACE_YES_TO_ALL 111
#define IDC_REPLACE_NO_TO_ALL 112
#define IDC_REPLACE_CANCEL 113

/* RENAMEDLG: the rename prompt. */
#define IDC_RENAME_FROM 101
#define IDC_RENAME_TO 102
