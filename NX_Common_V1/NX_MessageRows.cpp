// The message rows every program registers: 30 shared rows, and in desktop builds four rows
// about QuickBooks access right after the first and the row of a stopped QuickBooks step last.
// Texts are kept exactly as the programs show them, typing slips included.
#include <iterator>

#include "NX_Common_V1/NX_MessageText.h"

namespace {

// clang-format off
constexpr NX_MessageRow kSharedRows[] = {
    {NX_LANGUAGE_ENGLISH_US, "ERR_MULTIPLE_INSTANCES", "Another Instance Running"},
#ifndef NX_BUILD_PDA
    {NX_LANGUAGE_ENGLISH_US, "ERR_QB_FILE_INIT",
     "Company file '{file=%s}' has not been accessed by TovaloAdmin beforeand therefore requires an 'introduction' to QuickBooks.\n"
     "\n"
     "The following (setup) steps are described in your Tovalo manual:\n"
     "  1: Have the QB administrator start QB and open the company file.\n"
     "  2: From TovaloAdmin, select the 'Company' tab and click on the Add button.\n"
     "  3: From the FileOpen dialog box browse to the company file.\n"
     "  4: Press 'Open' from the FileOpen dialog box.\n"
     "  5: A screen will be displayed by QB seeking confirmation that an external application be allowed to access its info.\n"
     "  6: Select the 'Yes Always' option from the QB screen.\n"
     "  7: The company info will be read into TovaloAdmin.\n"
     "  8: If successful the company name and address will be displayed in the TovaloAdmin application.\n"
     "  9: Go back to QB (the company file should still be open) and select Edit, Preferences, then click on the 'Integrated Applications' icon.\n"
     " 10: Select the 'Company Preferences' tab, select 'TovaloAdmin' from the list (within QB) and then click the Properties... button.\n"
     " 11: Ensure that the 'Allow this application to logon automatically' check box is checked.\n"
     "\n"
     " The good news is that you only need to do this once per company."},
    {NX_LANGUAGE_ENGLISH_US, "ERR_QB_LOGIN_PERMISSION",
     "TovaloAdmin has not been given permission to automatically logon to the QuickBooks file:\n"
     "      {file=%s}\n"
     "\n"
     "There are two alternatives:\n"
     "  1: Have the QuickBooks file open in QuickBooks whenever you use Tovalo\n"
     "        to access the QuickBooks company file.\n"
     "  2: Setup QuickBooks to allow TovaloAdmin to logon automatically whenever it\n"
     "        requires access to the QuickBooks company file.\n"
     "\n"
     "The following (auto logon) steps are described in your Tovalo manual:\n"
     "  1: Have the QB administrator start QB and open the company file.\n"
     "  2: Select Edit, Preferences, then click on the 'Integrated Applications' icon.\n"
     "  3: Select the 'Company Preferences' tab, select 'TovaloAdmin' from the list\n"
     "        (within QB) and then click the Properties... button.\n"
     "  4: Ensure that the 'Allow this application to logon automatically' check box is checked.\n"
     "\n"
     " The good news is that you only need to do this once per company."},
    {NX_LANGUAGE_ENGLISH_US, "ERR_QB_LOCKED",
     "TovaloAdmin is not able to access QuickBooks at this time as\n"
     "there is a modal window (a Dialog box) opened within QuickBooks.\n"
     "\n"
     "Close the dialog box within QuickBooks and restart the process\n"
     "that caused this error."},
    {NX_LANGUAGE_ENGLISH_US, "ERR_QB_DIFFERENT_FILE",
     "The QuickBooks company file:\n"
     "    '{file=%s}'\n"
     "is unable to be opened, at this time, by the Tovalo applications.\n"
     "\n"
     "The reason that the QuickBooks file cannot be opened is\n"
     "that the QuickBooks application has a different\n"
     "company file open.\n"
     "\n"
     "It is NOT a requirement of using Tovalo that QuickBooks\n"
     "be running.\n"
     "\n"
     "It is OK to use Tovalo while QuickBooks and Tovalo are\n"
     "accessing the same company file.\n"
     "\n"
     "Close the QuickBooks company file from within QuickBooks\n"
     "and restart the action that caused this message."},
#endif
    {NX_LANGUAGE_ENGLISH_US, "ERR_NO_SETTINGS_CE",
     "No data found!\n"
     "\n"
     "You are trying to use Tovalo without first having synchronized with your desktop database.\n"
     "Disconnect then reconnect your PDA in order to synchronize your data then rerun Tovalo."},
    {NX_LANGUAGE_ENGLISH_US, "ERR_NO_SETTINGS_PALM",
     "You need to run HotSync again.\n"
     "\n"
     "The next sync will get your user settings and QuickBooks data."},
    {NX_LANGUAGE_ENGLISH_US, "ERR_ROM_OUT_OF_DATE", "System Version %s or greater is required to run this application."},
    {NX_LANGUAGE_ENGLISH_US, "ERR_NO_PRINTER", "No Printer"},
    {NX_LANGUAGE_ENGLISH_US, "ERR_MISSING_REGISTRY",
     "Unable to launch file 'TovaloAdmin.mrx' (Company and User setup)\n"
     "because a file path is missing from the registry.\n"
     "\n"
     "Path to 'TovaloAdmin.mrx' was expected in registry entry:\n"
     "{reg=%s}"},
    {NX_LANGUAGE_ENGLISH_US, "ERR_INVALID_REGISTRY",
     "Unable to launch file 'TovaloAdmin.mrx' (Company and User setup).\n"
     "\n"
     "The path to 'TovaloAdmin.mrx' is obtained from registry entry:\n"
     "   {reg=%s}\n"
     "\n"
     "The registry entry did not contain a file path."},
    {NX_LANGUAGE_ENGLISH_US, "ERR_MISSING_ADMIN_DB",
     "Unable to launch file 'TovaloAdmin.mrx' (Company and User setup)\n"
     "because the file is not in the expected location.\n"
     "\n"
     "The path to 'TovaloAdmin.mrx' is obtained from registry entry:\n"
     "   {reg=%s}\n"
     "\n"
     "The path returned from the registry entry was:\n"
     "   {path=%s}\n"
     "\n"
     "A new file can be created by starting TovaloAdmin from StartMenu.\n"
     "You will then need to re-add companies and users etc."},
    {NX_LANGUAGE_ENGLISH_US, "ERR_UNKNOWN_USER",
     "User '{user=%s}' is not known to 'Tovalo Admin'\n"
     "Users are added to 'Tovalo' via the administration utility.\n"
     "\n"
     "You can launch the 'Tovalo Admin' utility from your Start Menu."},
    {NX_LANGUAGE_ENGLISH_US, "ERR_USER_NOT_ASSOCIATED",
     "User '{user=%s}' is not associated with a company.\n"
     "\n"
     "User setup is done within the 'TovaloAdmin' utility in\n"
     "the User, Settings section."},
    {NX_LANGUAGE_ENGLISH_US, "ERR_DB_LOCK",
     "Unable to gain database access!\n"
     "\n"
     "It appears that {user=%s} is currently using the database.\n"
     "Please wait for this process to finish then retry."},
    {NX_LANGUAGE_ENGLISH_US, "ERR_OLE_INIT", "Unable to initialize COM"},
    {NX_LANGUAGE_ENGLISH_US, "ERR_USER_PATH_MISSING", "Select a 'non-empty' user pathname."},
    {NX_LANGUAGE_ENGLISH_US, "ERR_SERVER_PATH_MISSING", "Select a 'non-empty' server pathname."},
    {NX_LANGUAGE_ENGLISH_US, "ERR_QB_START", "Unable to start QuickBooks, please try again"},
    {NX_LANGUAGE_ENGLISH_US, "ERR_SYNC_IN_PROGRESS",
     "A Sync or Batch update is currently being performed.\n"
     "Please wait until this completes before applying the changes."},
    {NX_LANGUAGE_ENGLISH_US, "ERR_LOAD_PALM_DLL", "Unable to load Palm helper dll {dll=%s}. Status {err=%d}"},
    {NX_LANGUAGE_ENGLISH_US, "ERR_PDA_DEL_REC", "AP_AccessPda::RecordDelete({rec=%ld})"},
    {NX_LANGUAGE_ENGLISH_US, "ERR_PDA_INS_REC", "Error in PdaRecordInsert()"},
    {NX_LANGUAGE_ENGLISH_US, "ERR_PDA_UPD_REC", "<{table=%s}> Error in AP_AccessPda::RecordUpdate({slot=%ld})"},
    {NX_LANGUAGE_ENGLISH_US, "ERR_PDA_UPD_IDX", "Error in PdaTableUpdateIndexes."},
    {NX_LANGUAGE_ENGLISH_US, "ERR_OLE_FAILED", "{func=%s} failed with hr=0x{hr=%08x} and ::GetErrorInfo() failed."},
    {NX_LANGUAGE_ENGLISH_US, "ERR_XML_BAD_TAG", "Expected tag_name '{expect=%s}'; got '{got=%s}'"},
    {NX_LANGUAGE_ENGLISH_US, "ERR_XML_FIELD_EMPTY",
     "Field <{field=%s}> in table <{table=%s}> contains empty value. Stopping build of XML request."},
    {NX_LANGUAGE_ENGLISH_US, "ERR_OUT_OF_MEMORY", "There is not enough memory to complete the request."},
    {NX_LANGUAGE_ENGLISH_US, "ERR_QB_UNEXPECTED",
     "Unexpected error occurred in QuickBooks. Please check qbsdk.log for details"},
    {NX_LANGUAGE_ENGLISH_US, "ERR_QB_INTERNAL",
     "QuickBooks encounters an internal error while accessing the company data"},
    {NX_LANGUAGE_ENGLISH_US, "ERR_UPGRADE_USER_ABORT", "Upgrade stopped by user."},
    {NX_LANGUAGE_ENGLISH_US, "ERR_FILE_DEL", "Unable to Remove({file=%s})"},
    {NX_LANGUAGE_ENGLISH_US, "ERR_VER_DIFF",
     "The version of Tovalo ActiveSync on your PDA differs from the version installed on the desktop.\n"
     "It is recommended that you remove all PDAs from their cradles and\n"
     "select 'Upgrade/Install application to PDA' from the TovaloAdmin->Users page."},
#ifndef NX_BUILD_PDA
    // The administration program's company record set of a server database.
    {NX_LANGUAGE_ENGLISH_US, "ERR_QB_COMPANY_REC",
     "The company record was not found in TovaloAdmin.mrx."},
    // A QuickBooks step stopped through its progress report.
    {NX_LANGUAGE_ENGLISH_US, "ERR_USER_ABORT", "Action stopped by user."},
#endif
};
// clang-format on

}  // namespace

// Hands out the rows in array order, and that order matters: the table's Format takes the first
// row whose id matches and does not compare languages, so a second row with the same id would not
// be shown. In a row's text every '{' opens a placeholder that ends at the next '}', so a literal
// brace cannot be written. The name before '=' has to equal the name of the caller's argument,
// case included: "{user=%s}" without an argument called "user" comes out as "(unknown)".
const std::vector<NX_MessageRow>& MessageTextSharedRows() {
  // Built on the first call and kept until the program ends; C++ runs this initialization once
  // even when several threads arrive together. The bounds come from the array itself, so a row
  // added there needs no count changed here. Copying a row copies its pointers only, which is
  // sound because ids and texts are string literals that live as long as the process; a row
  // pointing to a temporary string would dangle.
  static const std::vector<NX_MessageRow> rows(std::begin(kSharedRows), std::end(kSharedRows));
  // The reference stays usable for the whole run, since the vector is const and nothing alters it
  // after construction. Rows that programs add go into NX_MessageTable, which holds its own
  // copies, and do not show up here.
  return rows;
}
