// The debug copies of the qbXML exchanges: the header on its own line and the body
// pretty-printed, a body that does not parse written as it came, card numbers masked, and a
// copy that cannot be written only logged.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "sync/QBSession.h"
#include "sync/tests/desktop/QbTesting.h"

namespace {

// Hands qbXML texts to DumpQbXml and reads back the files it leaves in the work folder, comparing
// their content, their kind and permissions, and what was logged.
class QbDumpTest : public synctest::QbTest {};

TEST_F(QbDumpTest, CopiesPerHeaderMatchTheirGoldenFiles) {
  const std::string body =
      "<QBXML><QBXMLMsgsRq onError=\"continueOnError\"><ReceivePaymentAddRq requestID=\"7\">"
      "<ReceivePaymentAdd><CustomerRef><ListID>80000001-1</ListID></CustomerRef>"
      "<Memo>Card No. 4111111111111111 Exp. Date 03/27 Café</Memo></ReceivePaymentAdd>"
      "</ReceivePaymentAddRq></QBXMLMsgsRq></QBXML>";
  const struct {
    const char* golden;
    std::string text;
  } cases[] = {
      {"dump_header11.xml", std::string(kQbHeader11) + "\n" + body},
      {"dump_headerCA.xml", std::string(kQbHeaderCA) + "\n" + body},
      {"dump_answer.xml",
       "<?xml version=\"1.0\" ?><QBXML><QBXMLMsgsRs><CustomerQueryRs requestID=\"1\" "
       "statusCode=\"0\"><CustomerRet><Name>Café &amp; Bar</Name></CustomerRet>"
       "</CustomerQueryRs></QBXMLMsgsRs></QBXML>"},
      {"dump_malformed.xml", std::string(kQbHeader20) + "\n<QBXML><Memo>Card No. 4111111111111111"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.golden);
    // Every row writes to the same name, so each copy has to replace the previous one completely
    // to match its golden file.
    EXPECT_TRUE(DumpQbXml(c.text, QbDumpPath("QB_TxnReq.xml")));
    const std::string copy = WorkFile("QB_TxnReq.xml");
    // The malformed row also carries the number, so masking must not depend on the body being
    // parsed.
    EXPECT_EQ(copy.find("4111111111111111"), std::string::npos);
    synctest::ExpectGolden(c.golden, copy);
  }
  EXPECT_TRUE(Logged("*** The QuickBooks debug copy"));
}

TEST_F(QbDumpTest, TheCopyIsPrivateAndReplacesALinkInsteadOfFollowingIt) {
  const std::string target = m_work.WriteFile("elsewhere.txt", "keep");
  // The link stands where the copy is due and points at a file with known content. A write that
  // followed it would change "keep".
  ASSERT_EQ(symlink(target.c_str(), m_work.File("QB_QueryReq.xml").c_str()), 0);
  EXPECT_TRUE(DumpQbXml("<QBXML/>", QbDumpPath("QB_QueryReq.xml")));
  EXPECT_EQ(WorkFile("elsewhere.txt"), "keep");
  struct stat info {};
  // lstat looks at the entry itself; stat would follow a link and report a regular file even if
  // the link were still there.
  ASSERT_EQ(lstat(m_work.File("QB_QueryReq.xml").c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // The empty element comes back as a pair of tags because the body is parsed and printed anew.
  EXPECT_EQ(WorkFile("QB_QueryReq.xml"), "<QBXML></QBXML>");
}

TEST_F(QbDumpTest, AFolderThatCannotBeWrittenIsOnlyLogged) {
  // The folder "missing" is never created, so the file cannot be opened. The caller gets false and
  // a log line.
  const NX_Path path = NX_Path(m_work.File("missing").c_str()).JoinChars("QB_TxnResp.xml");
  EXPECT_FALSE(DumpQbXml("<QBXML/>", path));
  EXPECT_TRUE(Logged("*** Unable to write the QuickBooks debug copy"));
}

}  // namespace
