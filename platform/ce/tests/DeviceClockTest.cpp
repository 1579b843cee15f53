#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "platform/ce/plat_device_clock.h"
#include "platform/os/plat_error.h"
#include "platform/os/plat_folders.h"
#include "testing/TempFolder.h"
#include "testing/TimeZone.h"

namespace {

using tovalo::testing::kTestZones;
using tovalo::testing::ScopedTimeZone;
using tovalo::testing::SystemTimeAt;
using tovalo::testing::TempFolder;

// The local seconds of a system time; -1 for one out of range.
int64_t Seconds(const plat::SystemTime& time) {
  int64_t seconds = -1;
  plat::SecondsFromSystemTime(time, &seconds);
  return seconds;
}

int64_t DeviceSeconds() {
  return Seconds(plat::GetLocalTime());
}

const plat::SystemTime kSummer2030 = SystemTimeAt(2030, 6, 15, 8, 30, 0);
const plat::SystemTime kWinter1999 = SystemTimeAt(1999, 12, 31, 23, 59, 50);

class DeviceClockTest : public ::testing::Test {
 protected:
  DeviceClockTest() { plat::SetDeviceRoot(m_root.Path()); }
  ~DeviceClockTest() override {
    plat::SetDeviceRoot("");
    plat::SetLocalClockOffsetSeconds(0);
  }

  // Local seconds of the platform clock, which the device clock never changes.
  int64_t PlatformSeconds() { return plat::UtcToLocalSeconds(m_clock.NowUtcMillis() / 1000); }
  std::string StateFile() const { return m_root.File(plat::kDeviceClockFileName); }

  TempFolder m_root;
  plat::VirtualClock m_clock;
  plat::ScopedClock m_installed{m_clock};
};

TEST_F(DeviceClockTest, SettingTheClockMovesOnlyTheDeviceInEveryZone) {
  for (const char* zone : kTestZones) {
    SCOPED_TRACE(zone);
    ScopedTimeZone scoped(zone);
    std::filesystem::remove(StateFile());  // a device whose clock was never set
    m_clock.SetUtcMillis(1100000000000);   // on a whole second
    const int64_t platformMillis = m_clock.NowUtcMillis();
    const time_t hostBefore = std::time(nullptr);
    EXPECT_EQ(DeviceSeconds(), PlatformSeconds());

    plat::SystemTime set = kSummer2030;
    set.milliseconds = 999;  // the clock keeps whole seconds
    ASSERT_EQ(plat::SetLocalTime(set), plat::kErrorSuccess);
    const plat::SystemTime read = plat::GetLocalTime();
    EXPECT_EQ(Seconds(read), Seconds(kSummer2030));
    EXPECT_EQ(read.dayOfWeek, 6);                              // a Saturday
    EXPECT_EQ(plat::LocalNowSeconds(), Seconds(kSummer2030));  // the process's one offset
    EXPECT_EQ(m_clock.NowUtcMillis(), platformMillis);
    EXPECT_LE(std::time(nullptr) - hostBefore, 60);  // the host's clock stays where it was
    EXPECT_GE(std::time(nullptr), hostBefore);

    m_clock.Advance(61500);
    const plat::SystemTime later = plat::GetLocalTime();
    EXPECT_EQ(Seconds(later), Seconds(kSummer2030) + 61);
    EXPECT_EQ(later.milliseconds, 500);

    // Back to a time before the platform clock's.
    ASSERT_EQ(plat::SetLocalTime(kWinter1999), plat::kErrorSuccess);
    EXPECT_EQ(DeviceSeconds(), Seconds(kWinter1999));
    m_clock.Advance(10000);
    EXPECT_EQ(DeviceSeconds(), Seconds(kWinter1999) + 10);  // into the new year
    EXPECT_EQ(plat::GetLocalTime().year, 2000);
  }
}

TEST_F(DeviceClockTest, EachDeviceRootKeepsItsOwnClock) {
  ASSERT_EQ(plat::SetLocalTime(kSummer2030), plat::kErrorSuccess);
  EXPECT_EQ(TempFolder::ReadFile(StateFile()),
            "offset " + std::to_string(Seconds(kSummer2030) - PlatformSeconds()) + "\n");

  TempFolder other;
  plat::SetDeviceRoot(other.Path());
  EXPECT_EQ(DeviceSeconds(), PlatformSeconds());
  EXPECT_EQ(plat::LocalNowSeconds(), PlatformSeconds());
  ASSERT_EQ(plat::SetLocalTime(kWinter1999), plat::kErrorSuccess);
  m_clock.Advance(5000);
  EXPECT_EQ(DeviceSeconds(), Seconds(kWinter1999) + 5);

  plat::SetDeviceRoot(m_root.Path());
  EXPECT_EQ(DeviceSeconds(), Seconds(kSummer2030) + 5);
}

// A process started before the setting reads it at once; in another device root it reads the
// platform clock.
TEST_F(DeviceClockTest, AnotherProcessOfTheDeviceReadsTheSetTime) {
  TempFolder otherRoot;
  int go[2];
  int results[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(results), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(go[1]);
    close(results[0]);
    char signal = 0;
    if (read(go[0], &signal, 1) != 1) _exit(2);
    int64_t readings[2];
    readings[0] = DeviceSeconds();
    plat::SetDeviceRoot(otherRoot.Path());
    readings[1] = DeviceSeconds();
    _exit(write(results[1], readings, sizeof(readings)) == sizeof(readings) ? 0 : 3);
  }
  close(go[0]);
  close(results[1]);
  const bool set = plat::SetLocalTime(kSummer2030) == plat::kErrorSuccess;
  EXPECT_EQ(write(go[1], "g", 1), 1);
  int64_t readings[2] = {0, 0};
  EXPECT_EQ(read(results[0], readings, sizeof(readings)), static_cast<ssize_t>(sizeof(readings)));
  close(go[1]);
  close(results[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(set);
  EXPECT_EQ(readings[0], Seconds(kSummer2030));
  EXPECT_EQ(readings[1], PlatformSeconds());
}

// Two processes setting the clock at once: every reading, in either process, is one of the two
// settings, and the last one stands whole.
TEST_F(DeviceClockTest, TwoProcessesSettingAtOnceNeverReadAPartOfASetting) {
  constexpr int kRounds = 20;
  const int64_t parentTime = Seconds(kSummer2030);
  const int64_t childTime = Seconds(kWinter1999);
  auto readsASetting = [&] {
    const int64_t seconds = DeviceSeconds();
    return seconds == parentTime || seconds == childTime;
  };
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (int i = 0; i < kRounds; ++i) {
      if (plat::SetLocalTime(kWinter1999) != plat::kErrorSuccess || !readsASetting()) _exit(1);
    }
    _exit(0);
  }
  int faults = 0;
  for (int i = 0; i < kRounds; ++i) {
    if (plat::SetLocalTime(kSummer2030) != plat::kErrorSuccess || !readsASetting()) ++faults;
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(faults, 0);
  EXPECT_TRUE(readsASetting());
  for (const auto& entry : std::filesystem::directory_iterator(m_root.Path())) {
    EXPECT_EQ(entry.path().filename(), plat::kDeviceClockFileName);  // no temporary file left
  }
}

// A state file that does not read as a setting is an offset of 0, until a setting replaces it.
TEST_F(DeviceClockTest, ADamagedStateFileReadsThePlatformClock) {
  const std::string damaged[] = {
      "",
      "offset",
      "offset \n",
      "offset 12x\n",
      "offset 3600",
      "offset +5\n",
      "offset 1e3\n",
      "offset 0x10\n",
      " offset 5\n",
      "OFFSET 5\n",
      "offset 5\n\n",
      "offset 99999999999999999999\n",
      "offset 1000000000000\n",  // longer than any setting can give
      "offset -900000000000\n",  // a clock before the year 1601
      "offset " + std::string(100, '1') + "\n",
      std::string("offset 5\0\n", 10),
  };
  for (const std::string& text : damaged) {
    SCOPED_TRACE(text);
    m_root.WriteFile(plat::kDeviceClockFileName, text);
    EXPECT_EQ(DeviceSeconds(), PlatformSeconds());
  }
  m_root.WriteFile(plat::kDeviceClockFileName, "offset -3600\n");  // a good file, from outside
  EXPECT_EQ(DeviceSeconds(), PlatformSeconds() - 3600);

  m_root.WriteFile(plat::kDeviceClockFileName, "offset 12x\n");
  ASSERT_EQ(plat::SetLocalTime(kSummer2030), plat::kErrorSuccess);
  EXPECT_EQ(DeviceSeconds(), Seconds(kSummer2030));
}

TEST_F(DeviceClockTest, AFailedSettingLeavesTheClockAsItWas) {
  auto with = [](auto change) {
    plat::SystemTime time = kSummer2030;
    change(time);
    return time;
  };
  const plat::SystemTime outOfRange[] = {
      with([](plat::SystemTime& t) { t.month = 13; }),
      with([](plat::SystemTime& t) { t.month = 0; }),
      with([](plat::SystemTime& t) { t.day = 31; }),  // 31 June
      with([](plat::SystemTime& t) { t.day = 0; }),
      with([](plat::SystemTime& t) { t.hour = 24; }),
      with([](plat::SystemTime& t) { t.minute = 60; }),
      with([](plat::SystemTime& t) { t.second = 60; }),
      with([](plat::SystemTime& t) { t.milliseconds = 1000; }),
      with([](plat::SystemTime& t) { t.year = 1600; }),
      SystemTimeAt(2003, 2, 29, 0, 0, 0),
  };
  ASSERT_EQ(plat::SetLocalTime(kWinter1999), plat::kErrorSuccess);
  for (const plat::SystemTime& time : outOfRange) {
    EXPECT_EQ(plat::SetLocalTime(time), plat::kErrorInvalidParameter);
    EXPECT_EQ(DeviceSeconds(), Seconds(kWinter1999));
  }

  // The state file's place is taken by a folder: the setting cannot replace it.
  TempFolder blocked;
  std::filesystem::create_directory(blocked.File(plat::kDeviceClockFileName));
  plat::SetDeviceRoot(blocked.Path());
  EXPECT_NE(plat::SetLocalTime(kSummer2030), plat::kErrorSuccess);
  EXPECT_EQ(DeviceSeconds(), PlatformSeconds());
  EXPECT_EQ(plat::LocalNowSeconds(), PlatformSeconds());

  // A device root that cannot be made (below a file).
  plat::SetDeviceRoot(blocked.WriteFile("file", "x") + "/root");
  EXPECT_NE(plat::SetLocalTime(kSummer2030), plat::kErrorSuccess);
  EXPECT_EQ(DeviceSeconds(), PlatformSeconds());
}

}  // namespace
