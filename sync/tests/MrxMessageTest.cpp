// The sync messages on the wire: their exact bytes, written in windows of every size, read
// back, cut short, with separators inside fields, and with hostile attached-file names.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/os/plat_clock.h"
#include "sync/DeviceLogonResponse.h"
#include "sync/MRX_Message.h"
#include "testing/SystemFolder.h"
#include "testing/TempFolder.h"
#include "testing/TxnHarness.h"
#include "testing/sync/ProgramSigning.h"

namespace {

using tovalo::testing::PacketBytes;
using tovalo::testing::SigningKey;
using tovalo::testing::SystemFolder;
using tovalo::testing::TempFolder;
using tovalo::testing::TextPacket;

// Writes sync messages to bytes, compares them with literal wire text, and feeds the same,
// shortened or hand-made bytes back through the messages' packet reader. Most tests obtain their
// bytes here, so each such write also has to succeed and to give as many bytes as the message's
// Size() announced. Those bytes then go into a TextPacket, which gives what it holds, or a
// ShortPacket, which promises more. Attached files come from the fixture's folder, and tests that
// keep received files look into its "kept" folder afterwards to see what a read left there.
std::string Bytes(MRX_Message& message) {
  NX_Status status;
  std::string bytes = PacketBytes(status, message);
  EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
  EXPECT_EQ(static_cast<int64_t>(bytes.size()), message.Size());
  return bytes;
}

// A received packet that announces more bytes than it gives.
class ShortPacket : public TextPacket {
 public:
  ShortPacket(std::string bytes, int64_t missing)
      : TextPacket(std::move(bytes)), m_missing(missing) {}
  // The announced size is what the packet holds plus the missing part. A 100-byte message cut to
  // 30 bytes is built with missing 70, so the reader is still told 100 and finds out only while
  // reading that the rest doesn't come.
  int64_t Size() override { return TextPacket::Size() + m_missing; }

 private:
  int64_t m_missing;
};

// A response that keeps the attached files it knows, each under its wire name in a folder of
// its own choosing, as the messages of a program do.
class KeepingResponse : public MRX_LOGON_RESP {
 public:
  KeepingResponse(std::string folder, std::vector<std::string> known)
      : MRX_LOGON_RESP(nullptr), m_folder(std::move(folder)), m_known(std::move(known)) {}

  // Sets a target only when the wire name equals a known name exactly. The path is joined from the
  // known name, not from the packet's text, so nothing the sender wrote becomes part of it. An
  // entry that matches nothing keeps the target it came with, and its content isn't stored.
  void OnFileReceived(NX_TxnFileList& list, NX_TxnFileEntry& entry) override {
    for (const std::string& name : m_known) {
      if (entry.name.ToString() == name.c_str()) {
        entry.target = NX_Path(m_folder.c_str()).JoinChars(name.c_str());
      }
    }
  }

 private:
  std::string m_folder;
  std::vector<std::string> m_known;
};

class MrxMessageTest : public ::testing::Test {
 protected:
  // Time stands still during each test, so a message that writes the current time gives the same
  // bytes however long the test takes.
  MrxMessageTest() : m_clock(1077000000000LL), m_scoped(m_clock) {}

  // A file in the test's folder; answers its system path.
  std::string Attachment(const std::string& name, const std::string& content) {
    m_folder.Temp().WriteFile(name, content);
    return m_folder.Path(name);
  }

  // A folder for received files: its system path, and its native one in *native.
  std::string KeptFolder(std::string* native = nullptr) {
    // Succeeds too when the folder is already there, so a test may ask for it more than once.
    std::filesystem::create_directories(m_folder.Native("kept"));
    if (native) *native = m_folder.Native("kept");
    return m_folder.Path("kept");
  }

  plat::VirtualClock m_clock;
  // Must stay declared after m_clock: members are built in declaration order and destroyed in
  // reverse, so the clock exists for as long as it is installed.
  plat::ScopedClock m_scoped;
  SystemFolder m_folder;
};

TEST_F(MrxMessageTest, WireBytesAreExact) {
  MRX_PING_REQ pingRequest(nullptr);
  EXPECT_EQ(Bytes(pingRequest), "MRX_PING_REQ|");

  MRX_PING_RESP pingResponse(nullptr);
  // An empty text still gets its closing separator, hence two bars in a row.
  EXPECT_EQ(Bytes(pingResponse), "MRX_PING_RESP||");
  pingResponse.Text = "Disk full | try later\nthen call";
  // The bar in the text goes out as a slash because a bar would end the field early; the line
  // break isn't a separator and stays.
  EXPECT_EQ(Bytes(pingResponse), "MRX_PING_RESP|Disk full / try later\nthen call|");

  MRX_LOGON_REQ logon(nullptr);
  logon.PdaName = "Joe";
  logon.DeviceType = "PocketPC";
  logon.ClientState.FromString(
      "PrevSyncIncomplete,TCP/IP,1000,3,PdaToUsrStarted,PdaToUsrPrepared,UsrToPdaNotReceived,"
      "UsrToPdaNotDeserialized,5.0.003.0");
  // After the name come version 2, two empty spare fields, the person, the device type, the spare
  // number and the state with its commas. The closing 0|2|0| is the attachment list of a message
  // without files; its first number is the count of files.
  EXPECT_EQ(Bytes(logon),
            "MRX_LOGON_REQ|2|||Joe|PocketPC|0|PrevSyncIncomplete,TCP/IP,1000,3,PdaToUsrStarted,"
            "PdaToUsrPrepared,UsrToPdaNotReceived,UsrToPdaNotDeserialized,5.0.003.0|0|2|0|");

  const std::string tfr = Attachment("PdaToUsr.tfr", "ABCDE");
  // An empty file still takes its place in the list, with size 0, and adds nothing to the contents
  // at the end.
  const std::string log = Attachment("Tovalo.log", "");
  NX_Status status;
  ASSERT_TRUE(logon.AddAttachment(status, tfr.c_str(), "PdaToUsr.tfr"));
  ASSERT_TRUE(logon.AddAttachment(status, log.c_str(), "Tovalo.log"));
  // The count is now 2, and each file adds its size, its path at the sender and its wire name. The
  // contents follow after the whole list with nothing between them, so only the sizes tell a
  // reader where one file ends and the next begins: here 5 bytes, then none.
  EXPECT_EQ(Bytes(logon),
            "MRX_LOGON_REQ|2|||Joe|PocketPC|0|PrevSyncIncomplete,TCP/IP,1000,3,PdaToUsrStarted,"
            "PdaToUsrPrepared,UsrToPdaNotReceived,UsrToPdaNotDeserialized,5.0.003.0|2|2|0|5|" +
                tfr + "|PdaToUsr.tfr|0|" + log + "|Tovalo.log|ABCDE");

  // The answer of a busy server: the time it was made, no reset, the default state.
  MRX_LOGON_RESP busy(nullptr);
  busy.ServerMessage = "Server is busy.  Try again.";
#ifdef NX_BUILD_PDA
  const std::string time = "0";  // the handheld fills it only from a received response
#else
  // Read separately from the time the message takes for itself; the two agree because the
  // fixture's clock doesn't move.
  const std::string time = LongToString(NX_Date::NowSeconds()).c_str();
#endif
  EXPECT_EQ(Bytes(busy), "MRX_LOGON_RESP|2|Server is busy.  Try again.|" + time +
                             "|0|0,PdaToUsrNotReceived,0,UsrToPdaNotPrepared|0|2|0|");

  MRX_LOGON_RESP answer(nullptr);
  // A time that was set is written as it stands, in place of the current one.
  answer.ServerTime = 1077000123;
  answer.ResetPdaData = true;
  answer.ServerMessage = "two|fields\r\nand lines";
  answer.ServerState.FromString("1000,PdaToUsrReceived,3,UsrToPdaPrepared");
  ASSERT_TRUE(answer.AddAttachment(status, tfr.c_str(), "UsrToPda.tfr"));
  EXPECT_EQ(Bytes(answer),
            "MRX_LOGON_RESP|2|two/fields\r\nand lines|1077000123|1|1000,PdaToUsrReceived,3,"
            "UsrToPdaPrepared|1|2|0|5|" +
                tfr + "|UsrToPda.tfr|ABCDE");
}

TEST_F(MrxMessageTest, EveryWindowSizeGivesTheWholeMessage) {
  // A fixed seed gives the same texts in each run, so a failure can be repeated.
  std::mt19937 random(20);
  auto text = [&random](int32_t maxLength) {
    std::string out(random() % (maxLength + 1), ' ');
    // Gives characters from 33 to 122, and now and then 90 more, up to 212. That brings in bytes
    // above 127, which are negative where char is signed, but no control characters.
    for (char& c : out) c = static_cast<char>('!' + random() % 90 + (random() % 7 == 0 ? 90 : 0));
    // Bars and commas are taken out because a bar makes the request's fields fail to write, and a
    // comma separates the fields inside the state.
    for (char& c : out) c = c == '|' || c == ',' ? 'x' : c;
    return out;
  };
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    MRX_LOGON_REQ request(nullptr);
    request.PdaName = text(20).c_str();
    request.DeviceType = text(10).c_str();
    request.Spare1 = text(5).c_str();
    request.ClientState.SyncType = text(8).c_str();
    request.ClientState.AppVersion = text(12).c_str();
    MRX_LOGON_RESP response(nullptr);
    response.ServerMessage = text(60).c_str();
    NX_Status status;
    // Rounds 0 to 5 attach 1, 2, 3, 1, 2 and 3 files, so windows also begin and end inside the
    // file list and across the border between two contents.
    for (int file = 0; file < round % 3 + 1; ++file) {
      const std::string name = "file" + std::to_string(file);
      const std::string path = Attachment(name, text(150));
      ASSERT_TRUE(request.AddAttachment(status, path.c_str(), name.c_str()));
      ASSERT_TRUE(response.AddAttachment(status, path.c_str(), name.c_str()));
    }
    MRX_PING_RESP ping(nullptr);
    ping.Text = text(40).c_str();
    for (MRX_Message* message : std::vector<MRX_Message*>{&request, &response, &ping}) {
      const std::string whole = Bytes(*message);
      // Window 1 puts a border between any two bytes; the last window takes the whole message in
      // one read.
      for (int32_t window = 1; window <= static_cast<int32_t>(whole.size()); ++window) {
        std::string pieces;
        std::string buffer(static_cast<size_t>(window), '\0');
        // The count starts at 1 only to enter the loop. Each read begins where the pieces end, and
        // a read that gives 0 bytes ends it. If a 10-byte message is read with window 4, the
        // offsets are 0, 4, 8 and then 10, where nothing is left.
        for (int32_t count = 1; count > 0;) {
          count = message->Read(status, static_cast<int64_t>(pieces.size()), buffer.data(), window);
          pieces.append(buffer.data(), static_cast<size_t>(count));
        }
        ASSERT_EQ(pieces, whole) << "window " << window;
      }
      ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
    }
  }
}

TEST_F(MrxMessageTest, WhatIsWrittenReadsBackTheSame) {
  NX_Status status;
  MRX_PING_RESP ping(nullptr);
  ping.Text = "Server is down\nfor an hour";
  TextPacket pingPacket(Bytes(ping));
  MRX_PING_RESP pingRead(nullptr);
  ASSERT_TRUE(pingRead.Read(status, pingPacket)) << status.Description().c_str();
  EXPECT_EQ(pingRead.Text, ping.Text);

  // 70000 bytes are more than a 16-bit size could count, so a length cut to 16 bits anywhere on
  // the way would show in the file read back.
  const std::string tfr = Attachment("UsrToPda.tfr", std::string(70000, 'u'));
  MRX_LOGON_RESP response(nullptr);
  response.ServerMessage = "PdaId(Joe) is unknown to TovaloAdmin.";
  response.ServerTime = 1077000123;
  response.ResetPdaData = true;
  response.ServerState.FromString("1000,PdaToUsrReceived,3,UsrToPdaPrepared");
  ASSERT_TRUE(response.AddAttachment(status, tfr.c_str(), "UsrToPda.tfr"));
  TextPacket responsePacket(Bytes(response));
  std::string native;
  KeepingResponse responseRead(KeptFolder(&native), {"UsrToPda.tfr"});
  ASSERT_TRUE(responseRead.Read(status, responsePacket)) << status.Description().c_str();
  EXPECT_EQ(responseRead.ServerMessage, response.ServerMessage);
  EXPECT_EQ(responseRead.ServerTime, 1077000123);
  EXPECT_TRUE(responseRead.ResetPdaData);
  EXPECT_TRUE(responseRead.ServerState == response.ServerState);
  ASSERT_EQ(responseRead.Attachments().GetCount(), 1);
  // The list keeps the wire name, while the content lies at the target that OnFileReceived chose.
  EXPECT_EQ(responseRead.Attachments().GetAt(0).name.ToString(), "UsrToPda.tfr");
  EXPECT_EQ(TempFolder::ReadFile(native + "/UsrToPda.tfr"), std::string(70000, 'u'));

#ifndef NX_BUILD_PDA
  // Reading requests is tested only in builds without NX_BUILD_PDA; the responses above are read
  // in both.
  MRX_PING_REQ pingRequest(nullptr);
  TextPacket pingRequestPacket(Bytes(pingRequest));
  EXPECT_TRUE(MRX_PING_REQ(nullptr).Read(status, pingRequestPacket));

  MRX_LOGON_REQ request(nullptr);
  request.Spare1 = "s1";
  request.Spare2 = "s2";
  request.PdaName = "Joe Smith";
  request.DeviceType = "Palm";
  // A negative value shows that the sign survives the way through text.
  request.SpareNumber = -4;
  request.ClientState.FromString(
      "PrevSyncCompletedOk,HotSync,1077000000,7,PdaToUsrStarted,PdaToUsrPrepared,"
      "UsrToPdaReceived,UsrToPdaNotDeserialized,5.0.003.0");
  TextPacket requestPacket(Bytes(request));
  MRX_LOGON_REQ requestRead(nullptr);
  ASSERT_TRUE(requestRead.Read(status, requestPacket)) << status.Description().c_str();
  EXPECT_EQ(requestRead.Version, 2);
  EXPECT_EQ(requestRead.Spare1, "s1");
  EXPECT_EQ(requestRead.Spare2, "s2");
  EXPECT_EQ(requestRead.PdaName, "Joe Smith");
  EXPECT_EQ(requestRead.DeviceType, "Palm");
  EXPECT_EQ(requestRead.SpareNumber, -4);
  EXPECT_TRUE(requestRead.ClientState == request.ClientState);
  EXPECT_EQ(requestRead.Attachments().GetCount(), 0);

  // The eight-field state of an older device program.
  TextPacket older(
      "MRX_LOGON_REQ|2|||Ann|PocketPC|0|PrevSyncCompletedOk,TCP/IP,0,0,PdaToUsrPrepared,"
      "UsrToPdaReceived,UsrToPdaDeserialized,4.3.000.0|0|2|0|");
  MRX_LOGON_REQ olderRead(nullptr);
  ASSERT_TRUE(olderRead.Read(status, older)) << status.Description().c_str();
  // This state lacks the PdaToUsrStarted field that the nine-field form has before
  // PdaToUsrPrepared. The missing field has to read as false, and the later ones must not shift:
  // the version, the last field, shows whether they did.
  EXPECT_TRUE(olderRead.ClientState.PdaToUsrPrepared);
  EXPECT_FALSE(olderRead.ClientState.PdaToUsrStarted);
  EXPECT_EQ(olderRead.ClientState.AppVersion, "4.3.000.0");
#endif
}

// The files in a folder, by name, with their contents.
std::map<std::string, std::string> FolderFiles(const std::string& native) {
  std::map<std::string, std::string> files;
  // The order of a directory walk isn't specified; the map sorts by name, so two snapshots can be
  // compared directly. The folder is expected to hold plain files only.
  for (const auto& entry : std::filesystem::directory_iterator(native)) {
    files[entry.path().filename().string()] = TempFolder::ReadFile(entry.path().string());
  }
  return files;
}

TEST_F(MrxMessageTest, TheDeviceKeepsItsTwoFilesWholeOrNotAtAll) {
  const SigningKey release;
  ASSERT_TRUE(release.IsValid());
  const NX_Path key(Attachment("upgrade-key.pem", release.PublicPem()).c_str());
  MRX_LOGON_RESP response(nullptr);
  NX_Status status;
  for (const auto& [name, content] :
       std::vector<std::pair<std::string, std::string>>{{"UsrToPda.tfr", "incoming records"},
                                                        {"TovaloUpgrade.exe", "program"},
                                                        {"TovaloUpgrade.sig",
                                                         release.Sign("program")},
                                                        {"..\\..\\x", "stray"},
                                                        {"Unknown.bin", "stray"},
                                                        {"", "stray"}}) {
    // The source file is named after the length of its content. The three strays share file5,
    // which does no harm as their content is the same, but different contents added here need
    // different lengths.
    ASSERT_TRUE(response.AddAttachment(status, Attachment("file" + std::to_string(content.size()),
                                                          content).c_str(),
                                       name.c_str()))
        << status.Description().c_str();
  }
  const std::string whole = Bytes(response);
  std::string native;
  const NX_Path kept(KeptFolder(&native).c_str());
  // The local name differs from the wire name UsrToPda.tfr, so a file stored under the name in the
  // packet would show up as an extra one.
  const NX_Path usrToPda = kept.JoinChars("UsrToPdaTfr.tfr");
  const NX_Path upgrade = kept.JoinChars("TovaloUpgrade.exe");
  // An earlier transfer file lies at the target, so a cut response that replaced or removed it
  // would change the snapshot taken next.
  m_folder.Temp().WriteFile("kept/UsrToPdaTfr.tfr", "previous");
  const std::map<std::string, std::string> previous = FolderFiles(native);

  // Cut anywhere (the packet announces its whole size): the folder stays as it was.
  for (size_t keep = 0; keep < whole.size(); ++keep) {
    SCOPED_TRACE(keep);
    // The contents travel in list order, strays last. In the longest cuts both files and the
    // signature have therefore arrived whole and only a stray is incomplete; even then nothing may
    // be put in place before the packet has been read to its end.
    ShortPacket cut(whole.substr(0, keep), static_cast<int64_t>(whole.size() - keep));
    DeviceLogonResponse read(nullptr, usrToPda, upgrade, key);
    NX_Status cutStatus;
    EXPECT_FALSE(read.Read(cutStatus, cut));
    EXPECT_FALSE(read.Kept(DeviceLogonResponse::kUsrToPdaName));
    EXPECT_EQ(FolderFiles(native), previous);
  }

  TextPacket packet(whole);
  DeviceLogonResponse read(nullptr, usrToPda, upgrade, key);
  ASSERT_TRUE(read.Read(status, packet)) << status.Description().c_str();
  EXPECT_TRUE(read.Kept(DeviceLogonResponse::kUsrToPdaName));
  EXPECT_TRUE(read.Kept(DeviceLogonResponse::kUpgradeName));
  // The earlier transfer file is replaced, the program is there, and neither the signature nor a
  // stray is left in the folder.
  const std::map<std::string, std::string> expected = {{"UsrToPdaTfr.tfr", "incoming records"},
                                                       {"TovaloUpgrade.exe", "program"}};
  EXPECT_EQ(FolderFiles(native), expected);
  struct stat info {};
  ASSERT_EQ(stat((native + "/TovaloUpgrade.exe").c_str(), &info), 0);
  // The mask drops the file type bits. The program must be executable, and by its owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// A delivered program is kept only when it matches its signature by the device's key. A
// refusal fails the read with its reason and keeps nothing the response brought.
TEST_F(MrxMessageTest, TheDeviceKeepsAnUpgradeOnlyWithItsSignatureByItsKey) {
  const SigningKey release;
  const SigningKey other;
  ASSERT_TRUE(release.IsValid() && other.IsValid());
  // Longer than one block of the check's reads.
  const std::string program(100000, 'P');
  const std::string signature = release.Sign(program);
  std::string changedSignature = signature;
  // Flips one bit in the middle, so the signature keeps its length and only its value is wrong.
  changedSignature[changedSignature.size() / 2] ^= 1;
  const std::string key = Attachment("upgrade-key.pem", release.PublicPem());
  // Begins like a PEM key but has no end line and no usable key, so the file can be opened and the
  // refusal has to come from reading the key.
  const std::string noKey = Attachment("not-a-key.pem", "-----BEGIN PUBLIC KEY-----\nAAAA\n");
  const struct {
    const char* what;
    std::string program;
    std::optional<std::string> signature;  // none: not attached
    std::string key;                       // the device's key file
    const char* refusal;                   // empty: kept
  } cases[] = {
      {"signed by the release's key", program, signature, key, ""},
      {"a changed program", program + "!", signature, key, "does not match its signature"},
      {"signed by another key", program, other.Sign(program), key, "does not match its signature"},
      {"a changed signature", program, changedSignature, key, "does not match its signature"},
      {"no signature", program, std::nullopt, key, "is not signed"},
      {"an empty signature", program, std::string(), key, "does not match its signature"},
      {"a signature too large", program, std::string(3000, 's'), key, "larger than 2048 bytes"},
      {"a device without a key", program, signature, m_folder.Path("missing.pem"),
       "This device has no key to check a program upgrade with"},
      {"a key file without a key", program, signature, noKey, "is not an RSA or EC public key"},
  };
  std::string native;
  const NX_Path kept(KeptFolder(&native).c_str());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MRX_LOGON_RESP response(nullptr);
    NX_Status status;
    // The transfer file is in order in each case, so a refused program shows that it is dropped
    // together with the program.
    ASSERT_TRUE(response.AddAttachment(status, Attachment("tfr", "records").c_str(),
                                       "UsrToPda.tfr"));
    ASSERT_TRUE(response.AddAttachment(status, Attachment("program", c.program).c_str(),
                                       "TovaloUpgrade.exe"));
    // No value leaves the signature out of the response, while an empty string attaches a file of
    // 0 bytes. The two are refused with different reasons.
    if (c.signature) {
      ASSERT_TRUE(response.AddAttachment(status, Attachment("sig", *c.signature).c_str(),
                                         "TovaloUpgrade.sig"));
    }
    TextPacket packet(Bytes(response));
    DeviceLogonResponse read(nullptr, kept.JoinChars("UsrToPdaTfr.tfr"),
                             kept.JoinChars("TovaloUpgrade.exe"), NX_Path(c.key.c_str()));
    NX_Status readStatus;
    const bool good = read.Read(readStatus, packet);
    const std::map<std::string, std::string> files = FolderFiles(native);
    if (*c.refusal == '\0') {
      EXPECT_TRUE(good) << readStatus.Description().c_str();
      // The parentheses around the map are needed: the preprocessor would take the commas inside
      // the braces as separators between macro arguments.
      EXPECT_EQ(files, (std::map<std::string, std::string>{{"UsrToPdaTfr.tfr", "records"},
                                                           {"TovaloUpgrade.exe", c.program}}));
    } else {
      EXPECT_FALSE(good);
      const std::string reason = readStatus.Description().c_str();
      EXPECT_NE(reason.find(c.refusal), std::string::npos) << reason;
      EXPECT_NE(reason.find("The upgrade was not installed."), std::string::npos) << reason;
      EXPECT_FALSE(read.Kept(DeviceLogonResponse::kUpgradeName));
      // The name is streamed only when the check fails, that is when the map has a first element;
      // begin() of an empty map must not be dereferenced.
      EXPECT_TRUE(files.empty()) << files.begin()->first;
    }
    // The folder serves all cases. Without this, the files kept by the first case would still lie
    // there when the second expects none.
    for (const auto& entry : std::filesystem::directory_iterator(native)) {
      std::filesystem::remove(entry.path());
    }
  }
}

TEST_F(MrxMessageTest, CutPacketsFailWithTheReadersTexts) {
  const std::string tfr = Attachment("UsrToPda.tfr", "0123456789");
  MRX_LOGON_RESP response(nullptr);
  response.ServerMessage = "ok";
  NX_Status status;
  ASSERT_TRUE(response.AddAttachment(status, tfr.c_str(), "UsrToPda.tfr"));
  const std::string whole = Bytes(response);
  const std::string kept = KeptFolder();
  for (size_t keep = 0; keep < whole.size(); ++keep) {
    SCOPED_TRACE(keep);
    // Cut where the packet says it ends.
    TextPacket cut(whole.substr(0, keep));
    // Here the packet's size agrees with its bytes, so the reader can't notice the cut from the
    // size. Which check fails depends on where the cut falls, so only the failure is required, not
    // its text.
    KeepingResponse read(kept, {"UsrToPda.tfr"});
    NX_Status cutStatus;
    EXPECT_FALSE(read.Read(cutStatus, cut));
    EXPECT_TRUE(cutStatus.Failed());
    // A packet that gives fewer bytes than it announces.
    ShortPacket shortPacket(whole.substr(0, keep), static_cast<int64_t>(whole.size() - keep));
    NX_Status shortStatus;
    EXPECT_FALSE(KeepingResponse(kept, {}).Read(shortStatus, shortPacket));
    // With an announced size that isn't met, the text is the same at each cut, from no bytes at
    // all to one byte short.
    EXPECT_STREQ(shortStatus.Description().c_str(),
                 "SERIALIZE_FROM_BUF_INIT() failed length text on txn->Read().");
  }
  const struct {
    std::string bytes;
    const char* failure;
  } cases[] = {
      {"MRX_LOGON_RESP|2|ok", "SERIALIZE_FROM_BUF_TO_STRING() failed; Field separator not found."},
      {"MRX_LOGON_RESP|2|ok|1|0|state|1|2|0|10|p|UsrToPda.tfr|0123",
       "Attached file 'UsrToPda.tfr' announces 10 bytes; the packet holds 4."},
  };
  // The first text ends inside the server message, before its bar. The second lists one file of 10
  // bytes with path p, but only the four bytes 0123 follow the list.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    TextPacket packet(c.bytes);
    NX_Status caseStatus;
    EXPECT_FALSE(KeepingResponse(kept, {}).Read(caseStatus, packet));
    EXPECT_STREQ(caseStatus.Description().c_str(), c.failure);
  }
  // The ping's answer is read without asking for a full first window.
  TextPacket pingCut("MRX_PING_RESP|no end");
  NX_Status pingStatus;
  EXPECT_FALSE(MRX_PING_RESP(nullptr).Read(pingStatus, pingCut));
  EXPECT_STREQ(pingStatus.Description().c_str(),
               "SERIALIZE_FROM_BUF_TO_STRING() failed; Field separator not found.");
}

TEST_F(MrxMessageTest, ASeparatorInAFieldFailsTheWriteOrBecomesASlashInTextsForAPerson) {
  const std::string tfr = Attachment("a.tfr", "x");
  const struct {
    const char* what;
    void (*change)(MRX_LOGON_REQ&);
  } refused[] = {
      {"PdaName", [](MRX_LOGON_REQ& m) { m.PdaName = "Jo|e"; }},
      {"PdaName", [](MRX_LOGON_REQ& m) { m.PdaName = "Jo\ne"; }},
      {"DeviceType", [](MRX_LOGON_REQ& m) { m.DeviceType = "Pocket|PC"; }},
      {"Spare1", [](MRX_LOGON_REQ& m) { m.Spare1 = "|"; }},
      {"Spare2", [](MRX_LOGON_REQ& m) { m.Spare2 = "a|b"; }},
      {"TfrStateClient", [](MRX_LOGON_REQ& m) { m.ClientState.SyncType = "TCP|IP"; }},
      {"TfrStateClient", [](MRX_LOGON_REQ& m) { m.ClientState.AppVersion = "5|0"; }},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    MRX_LOGON_REQ message(nullptr);
    c.change(message);
    NX_Status status;
    char buffer[64];
    // The write fails on the first window and gives 0 bytes, so no part of a message with a bad
    // field goes out. PdaName refuses a line break as well as a bar.
    EXPECT_EQ(message.Read(status, 0, buffer, sizeof buffer), 0);
    ASSERT_TRUE(status.Failed());
    // The failure names the field. For the two texts inside the state it names the state's type,
    // not SyncType or AppVersion.
    EXPECT_TRUE(status.Description().FindText(c.what)) << status.Description().c_str();
    EXPECT_TRUE(status.Description().FindText("cannot be sent"));
  }
  // Paths and wire names of attachments.
  MRX_LOGON_REQ message(nullptr);
  NX_Status status;
  EXPECT_FALSE(message.AddAttachment(status, tfr.c_str(), "Pda|ToUsr.tfr"));
  // Clears the first refusal so that the second call starts with a good status.
  status.Reset();
  EXPECT_FALSE(message.AddAttachment(status, (tfr + "|").c_str(), "PdaToUsr.tfr"));
  // A refused attachment leaves no entry behind, so the message's list is as it was before the
  // call.
  EXPECT_EQ(message.Attachments().GetCount(), 0);
  // Texts for a person always go out.
  MRX_LOGON_RESP response(nullptr);
  response.ServerMessage = "|a|\nb|";
  response.ServerTime = 5;
  EXPECT_EQ(Bytes(response),
            "MRX_LOGON_RESP|2|/a/\nb/|5|0|0,PdaToUsrNotReceived,0,UsrToPdaNotPrepared|0|2|0|");
}

TEST_F(MrxMessageTest, HostileAttachmentNamesWriteNothingOutsideTheChosenFolder) {
  std::string kept;
  const std::string keptSystem = KeptFolder(&kept);
  TempFolder victim;
  const std::string v = victim.Path();
  // Sender paths and wire names that point anywhere; only the one known name is kept, in the
  // folder the message chose.
  const std::string entries[][2] = {
      {v + "/sender.tfr", "UsrToPda.tfr"},
      {v + "/absolute", v + "/absolute.tfr"},
      {v + "/up", "..\\..\\" + v + "/up.tfr"},
      {v + "/up2", "../" + std::filesystem::path(v).filename().string() + "/up2.tfr"},
      {v + "/empty", ""},
      {v + "/unknown", "Unknown.bin"},
      {v + "/case", "usrtopda.TFR"},
  };
  // The packet is put together by hand since the sender paths name files that don't exist. Seven
  // entries give 7|2|0|, then each adds its size 3, path and wire name, and 21 bytes of content
  // follow the list.
  std::string list = std::to_string(std::size(entries)) + "|2|0|";
  std::string contents;
  for (const auto& entry : entries) {
    list += "3|" + entry[0] + "|" + entry[1] + "|";
    contents += "abc";
  }
  const std::string packetBytes =
      "MRX_LOGON_RESP|2||0|0|0,PdaToUsrNotReceived,0,UsrToPdaNotPrepared|" + list + contents;
  // Only the folder made for the kept file exists in the test's folder (the device root of the
  // handheld build), and the victim's folder stays empty.
  auto untouched = [&] {
    EXPECT_TRUE(std::filesystem::is_empty(v));
    // A value-initialized directory_iterator is the end of any walk, so the distance is the number
    // of entries. The one expected is the "kept" folder itself.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_folder.Native("")), {}), 1);
  };
  NX_Status status;
  TextPacket packet(packetBytes);
  KeepingResponse response(keptSystem, {"UsrToPda.tfr"});
  // Attachments the message doesn't know are passed over without failing the read.
  ASSERT_TRUE(response.Read(status, packet)) << status.Description().c_str();
  EXPECT_EQ(TempFolder::ReadFile(kept + "/UsrToPda.tfr"), "abc");
  // The single file also shows that usrtopda.TFR, which differs only in case, wasn't taken for the
  // known name.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(kept), {}), 1);
  untouched();

  // The base message keeps nothing at all.
  std::filesystem::remove(kept + "/UsrToPda.tfr");
  TextPacket again(packetBytes);
  // Without an override that sets targets, the same packet still reads to its end and no content
  // is stored. The file kept before was removed first, so an empty folder proves it.
  MRX_LOGON_RESP plain(nullptr);
  ASSERT_TRUE(plain.Read(status, again)) << status.Description().c_str();
  EXPECT_TRUE(std::filesystem::is_empty(kept));
  untouched();
}

}  // namespace
