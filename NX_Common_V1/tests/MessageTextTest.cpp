/*
 * Checks how a message id and named arguments become the text shown to the user. A row's text
 * holds placeholders of the form {name=format}, and the result starts with a "MsgId:" line in
 * which the ERR_ prefix reads MSG_. Most tests go through the shared table by way of Format; the
 * edge cases fill a table of their own. The last test walks the built-in rows, whose number and
 * order depend on NX_BUILD_PDA.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "NX_Common_V1/NX_MessageText.h"

namespace {

// Returns a copy, so the result outlives the local NX_String it was formatted into.
std::string Format(const char* id, NX_MsgArgs args = {}) {
  NX_String out;
  MessageTextFormat(out, id, args);
  return out.c_str();
}

TEST(MessageTextTest, FormatsRowsWithNamedArguments) {
  EXPECT_EQ(Format("ERR_FILE_DEL", {{"file", "a.txt"}}),
            "MsgId: MSG_FILE_DEL\n\nUnable to Remove(a.txt)");
  // The outer parentheses belong to the row's text, the inner ones to the "(unknown)" that stands
  // in for a missing argument.
  EXPECT_EQ(Format("ERR_FILE_DEL"), "MsgId: MSG_FILE_DEL\n\nUnable to Remove((unknown))");
  EXPECT_EQ(Format("ERR_FILE_DEL", {{"File", "a.txt"}}),  // names are case-sensitive
            "MsgId: MSG_FILE_DEL\n\nUnable to Remove((unknown))");

  EXPECT_EQ(Format("ERR_DB_LOCK", {{"user", "TovaloAdmin"}}),
            "MsgId: MSG_DB_LOCK\n\nUnable to gain database access!\n\nIt appears that TovaloAdmin "
            "is currently using the database.\nPlease wait for this process to finish then "
            "retry.");

  // 0x80040414 is above the int32_t range, so the cast makes it negative; the text must still show
  // the same eight hex digits.
  EXPECT_EQ(Format("ERR_OLE_FAILED",
                   {{"func", "OpenConnection"}, {"hr", static_cast<int32_t>(0x80040414u)}}),
            "MsgId: MSG_OLE_FAILED\n\nOpenConnection failed with hr=0x80040414 and "
            "::GetErrorInfo() failed.");
  // Arguments are found by name: err is given first here but appears last in the text.
  EXPECT_EQ(Format("ERR_LOAD_PALM_DLL", {{"err", -3}, {"dll", NX_String("x.dll")}}),
            "MsgId: MSG_LOAD_PALM_DLL\n\nUnable to load Palm helper dll x.dll. Status -3");
  EXPECT_EQ(Format("ERR_PDA_DEL_REC", {{"rec", 1073741825}}),
            "MsgId: MSG_PDA_DEL_REC\n\nAP_AccessPda::RecordDelete(1073741825)");
  // A literal format outside a placeholder stays as it is.
  EXPECT_EQ(Format("ERR_ROM_OUT_OF_DATE"),
            "MsgId: MSG_ROM_OUT_OF_DATE\n\nSystem Version %s or greater is required to run "
            "this application.");
}

TEST(MessageTextTest, UnknownIdsAndTheEmptyTable) {
  // The fallback text shows the id as it was passed, with no "MsgId:" line and no change of
  // prefix.
  EXPECT_EQ(Format("ERR_NO_SUCH_ROW"),
            "Text detail for message:\n  ERR_NO_SUCH_ROW\nwas not found.");

  NX_MessageTable empty;
  NX_String out;
  empty.Format(out, "ERR_FILE_DEL", {});
  EXPECT_EQ(out, "Text detail for message:\n  ERR_FILE_DEL\nwas not found.");
}

TEST(MessageTextTest, PlaceholderEdgeCases) {
  NX_MessageTable table;
  table.Add(NX_LANGUAGE_ENGLISH_US, "ERR_OPEN", "a{x=%d");
  // With n = 42, %5d pads to three spaces and 42, and %-4s gives 42 and two spaces although n is a
  // number. %*d would need a second argument, so it falls back to 42. With q = "v", %%%s%% gives
  // %v%.
  table.Add(NX_LANGUAGE_ENGLISH_US, "NOTE", "[{n=%5d}|{n=%-4s}|{n=%*d}|{t=%d}|{q=%%%s%%}]");
  // A null text is accepted and formats as an empty one, leaving just the heading.
  table.Add(NX_LANGUAGE_ENGLISH_US, "EMPTY", nullptr);
  table.Add(NX_LANGUAGE_ENGLISH_US, "NOTE", "second row with the same id is never used");

  NX_String out;
  table.Format(out, "ERR_OPEN", {{"x", 1}});
  EXPECT_EQ(out, "MsgId: MSG_OPEN\n\na");  // an unclosed placeholder is dropped

  // Widths apply; a format that is not one plain conversion shows the plain value; a text for
  // a number shows the text; literal percent signs stay single.
  table.Format(out, "NOTE", {{"n", 42}, {"t", "seven"}, {"q", "v"}});
  EXPECT_EQ(out, "MsgId: NOTE\n\n[   42|42  |42|seven|%v%]");

  table.Format(out, "EMPTY", {});
  EXPECT_EQ(out, "MsgId: EMPTY\n\n");
}

TEST(MessageTextTest, SharedRowsOfThisBuild) {
  const auto& rows = MessageTextSharedRows();
#ifdef NX_BUILD_PDA
  const size_t verDiffFromEnd = 1;  // the last row
  ASSERT_EQ(rows.size(), 30u);
  EXPECT_STREQ(rows[1].messageId, "ERR_NO_SETTINGS_CE");
#else
  // 36 rows less 3 is index 33; the two rows named here follow at 34 and 35.
  const size_t verDiffFromEnd = 3;  // before the company-record and stopped-step rows
  ASSERT_EQ(rows.size(), 36u);
  EXPECT_STREQ(rows[rows.size() - 2].messageId, "ERR_QB_COMPANY_REC");
  // These follow the first row directly, at indexes 1 to 5. ERR_NO_SETTINGS_CE is thus at 5 here,
  // but at 1 in the NX_BUILD_PDA build.
  const char* quickBooksRows[] = {"ERR_QB_FILE_INIT", "ERR_QB_LOGIN_PERMISSION", "ERR_QB_LOCKED",
                                  "ERR_QB_DIFFERENT_FILE", "ERR_NO_SETTINGS_CE"};
  for (int i = 0; i < 5; ++i) EXPECT_STREQ(rows[i + 1].messageId, quickBooksRows[i]);
  EXPECT_STREQ(rows.back().messageId, "ERR_USER_ABORT");
  EXPECT_EQ(Format("ERR_USER_ABORT"), "MsgId: MSG_USER_ABORT\n\nAction stopped by user.");
#endif
  EXPECT_STREQ(rows.front().messageId, "ERR_MULTIPLE_INSTANCES");
  EXPECT_STREQ(rows[rows.size() - verDiffFromEnd].messageId, "ERR_VER_DIFF");
  for (const NX_MessageRow& row : rows) {
    EXPECT_EQ(row.languageId, 1033);
    // Must stop the test on failure, because the next statement reads through the pointer.
    ASSERT_NE(row.text, nullptr);
    // Each id formats its own row: the text up to its first placeholder.
    const std::string own(row.text, std::strcspn(row.text, "{"));
    // Since the first row with an id wins, a duplicate id would bring back the earlier row's text
    // and show up here. For ERR_FILE_DEL the part looked for is "Unable to Remove(".
    EXPECT_NE(Format(row.messageId).find(own), std::string::npos) << row.messageId;
  }
  // Rows added at start-up follow the shared ones.
  EXPECT_GE(MessageTextTable().Count(), static_cast<int32_t>(rows.size()));
}

}  // namespace
