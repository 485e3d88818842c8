// The log file, read back byte for byte. Every file lives in a folder of its
// own below the application-data folder of the (Wine) user.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/log/logger.h"
#include "engine/thread/ka_pthread.h"
#include "log_file.h"

namespace {

// A fresh two-level folder below \Loka per test, removed again afterwards.
class LoggerFile : public ::testing::Test {
 protected:
  void SetUp() override {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info->name();
    top_ = L"\\Loka\\test-" + std::to_wstring(GetCurrentProcessId());
    subfolder_ = top_ + L"\\" + std::wstring(name.begin(), name.end()) + L"\\";
    path_ = AppDataFolder() + subfolder_ + L"test.log";
    ASSERT_FALSE(AppDataFolder().empty());
  }
  void TearDown() override {
    DeleteFileW(path_.c_str());
    RemoveDirectoryW((AppDataFolder() + subfolder_).c_str());
    RemoveDirectoryW((AppDataFolder() + top_).c_str());
  }
  std::string Contents() {
    std::string bytes;
    EXPECT_TRUE(ReadBytes(path_, &bytes));
    return bytes;
  }

  std::wstring top_, subfolder_, path_;
};

TEST_F(LoggerFile, WritesPrefixedCrLfLinesAndCreatesMissingFolders) {
  Logger logger(subfolder_, L"test.log");
  ASSERT_TRUE(logger.Writable());
  logger.Log(0, L"level %d", 0);
  logger.Log(1, L"level %d of %s", 1, L"three");
  logger.Log(2, L"code %08lx", 0x80004005ul);
  logger.Log(5, L"no prefix");
  logger.Log(-1, L"none either");
  logger.Info(L"plain");
  {
    std::lock_guard<std::mutex> lock(logger.Mutex());
    logger.WritePrefix(2);
    logger.Stream() << L"composed " << std::hex << 0x80004005u << std::dec;
    logger.EndLine();
  }
  EXPECT_EQ(Contents(),
            "[Info] level 0\r\n"
            "[Warning] level 1 of three\r\n"
            "[Error] code 80004005\r\n"
            "no prefix\r\n"
            "none either\r\n"
            "[Info] plain\r\n"
            "[Error] composed 80004005\r\n");
}

TEST_F(LoggerFile, WritesUtf8WithoutByteOrderMark) {
  Logger logger(subfolder_, L"test.log");
  logger.Info(L"Gr\u00FC\u00DFe \u20AC");
  logger.Log(2, L"%s", L"smile \xD83D\xDE00 lone \xD800 end");  // a pair and a lone surrogate
  logger.Info(L"line\nbreak");
  EXPECT_EQ(Contents(),
            "[Info] Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC\r\n"
            "[Error] smile \xF0\x9F\x98\x80 lone \xEF\xBF\xBD end\r\n"
            "[Info] line\r\nbreak\r\n");
}

// Outside text travels as an argument, so its '%' signs are printed as they
// are; a text longer than the format buffer is cut, and logging goes on.
TEST_F(LoggerFile, OutsideTextIsNeverAFormat) {
  Logger logger(subfolder_, L"test.log");
  logger.Log(2, L"%s", L"100% done %d %s %n");
  logger.Log(2, L"%s", std::wstring(5000, L'x').c_str());
  logger.Info(L"still here");
  const std::string expected = "[Error] 100% done %d %s %n\r\n[Error] " + std::string(1023, 'x') +
                               "\r\n[Info] still here\r\n";
  EXPECT_EQ(Contents(), expected);
}

TEST_F(LoggerFile, NothingIsOpenedBeforeTheFirstLine) {
  {
    Logger unused(subfolder_, L"test.log");
  }
  EXPECT_FALSE(FileExists(AppDataFolder() + subfolder_));
  {
    Logger earlier(subfolder_, L"test.log");
    earlier.Info(L"earlier session");
  }
  Logger loaded(subfolder_, L"test.log");  // a process that loads the module and writes nothing
  EXPECT_EQ(Contents(), "[Info] earlier session\r\n");
}

// Two loggers on one file stand for two processes: the first line of each
// starts the file afresh only while nobody else holds it.
TEST_F(LoggerFile, FirstLineStartsAfreshOnlyWhenNobodyElseHoldsTheFile) {
  {
    Logger earlier(subfolder_, L"test.log");
    earlier.Info(L"earlier session");
  }
  {
    Logger a(subfolder_, L"test.log");
    a.Info(L"a1");
    Logger b(subfolder_, L"test.log");
    b.Info(L"b1");
    EXPECT_EQ(Contents(), "[Info] a1\r\n[Info] b1\r\n");
  }
  Logger later(subfolder_, L"test.log");
  later.Info(L"later session");
  EXPECT_EQ(Contents(), "[Info] later session\r\n");
}

// Each writer's lines land at the end of the file as it is then, never at a
// place of its own (which leaves runs of NUL bytes or overwrites lines).
TEST_F(LoggerFile, WritersTakingTurnsAppendWholeLinesWithoutHoles) {
  Logger a(subfolder_, L"test.log");
  Logger b(subfolder_, L"test.log");
  std::string expected;
  for (int i = 0; i < 50; ++i) {
    const std::wstring shortLine = L"a" + std::to_wstring(i);
    const std::wstring longLine = L"b" + std::wstring(static_cast<size_t>(i * 7), L'x');
    a.Info(shortLine);
    b.Log(2, L"%s", longLine.c_str());
    expected += "[Info] " + std::string(shortLine.begin(), shortLine.end()) + "\r\n";
    expected += "[Error] " + std::string(longLine.begin(), longLine.end()) + "\r\n";
  }
  const std::string bytes = Contents();
  EXPECT_EQ(bytes.find('\0'), std::string::npos);
  EXPECT_EQ(bytes, expected);
}

bool AppDataFolderOf(std::wstring* folder) {
  *folder = AppDataFolder();
  return !folder->empty();
}

// The file's bound, for one writer and for two sharing the file: lines go
// in whole until one reaches the limit, then one last line says the log was
// cut, and nothing more is written by anyone.
TEST_F(LoggerFile, TheFileStopsAtItsLimitWithALastLineSayingSo) {
  const std::string cut =
      "[Warning] KaVideoProc: the log reached its limit of 1 KB and is cut here; later lines are left out\r\n";
  for (int writers = 1; writers <= 2; ++writers) {
    SCOPED_TRACE(writers);
    DeleteFileW(path_.c_str());
    Logger a(subfolder_, L"test.log", AppDataFolderOf, 1024);
    Logger b(subfolder_, L"test.log", AppDataFolderOf, 1024);
    std::string expected;
    for (int i = 0; i < 100; ++i) {
      const std::wstring line = L"line " + std::to_wstring(i) + std::wstring(40, L'.');
      Logger& writer = (writers == 2 && i % 2) ? b : a;
      writer.Info(line);
      if (expected.size() < 1024) expected += "[Info] " + std::string(line.begin(), line.end()) + "\r\n";
    }
    EXPECT_EQ(Contents(), expected + cut);
    EXPECT_FALSE(a.Writable());
  }
}

// Lines given to LogRepeatable, and the file they make.
struct RepeatCase {
  const char* name;
  std::vector<std::pair<int32_t, std::wstring>> calls;  // level, text; repeated by count
  std::vector<int> counts;
  std::string file;
};

TEST_F(LoggerFile, RepeatedLinesAreCountedNotWritten) {
  const RepeatCase cases[] = {
      {"single", {{2, L"bad"}}, {1}, "[Error] bad\r\n"},
      {"count at close", {{2, L"bad"}}, {4}, "[Error] bad\r\n[Error] bad (repeated 3 more times)\r\n"},
      {"powers of ten, then the rest when another line comes",
       {{2, L"bad"}, {2, L"other"}},
       {125, 1},
       "[Error] bad\r\n[Error] bad (repeated 10 more times)\r\n"
       "[Error] bad (repeated 100 more times)\r\n[Error] bad (repeated 124 more times)\r\n"
       "[Error] other\r\n"},
      {"a run ending on a reported count adds nothing",
       {{2, L"bad"}, {1, L"bad"}},
       {11, 2},
       "[Error] bad\r\n[Error] bad (repeated 10 more times)\r\n[Warning] bad\r\n"
       "[Warning] bad (repeated 1 more time)\r\n"},
      {"alternating lines are all written",
       {{2, L"x"}, {2, L"y"}, {2, L"x"}},
       {1, 1, 1},
       "[Error] x\r\n[Error] y\r\n[Error] x\r\n"},
  };
  for (const RepeatCase& c : cases) {
    SCOPED_TRACE(c.name);
    {
      Logger logger(subfolder_, L"test.log");
      for (size_t i = 0; i < c.calls.size(); ++i)
        for (int n = 0; n < c.counts[i]; ++n)
          logger.LogRepeatable(c.calls[i].first, L"%s", c.calls[i].second.c_str());
    }
    EXPECT_EQ(Contents(), c.file);
  }
}

// A stream of bad samples cannot fill the disk.
TEST_F(LoggerFile, AFloodOfOneErrorStaysSmall) {
  {
    Logger logger(subfolder_, L"test.log");
    for (int i = 0; i < 200000; ++i)
      logger.LogRepeatable(2, L"input sample of %d bytes does not hold its picture", 100);
  }
  const std::string bytes = Contents();
  EXPECT_LT(bytes.size(), 600u) << bytes;
  EXPECT_NE(bytes.find("(repeated 199999 more times)\r\n"), std::string::npos) << bytes;
}

TEST_F(LoggerFile, FileHeldWithoutSharingTurnsLoggingOff) {
  {
    Logger creator(subfolder_, L"test.log");  // makes the folders
    creator.Info(L"kept");
  }
  HANDLE holder = CreateFileW(path_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  Logger blocked(subfolder_, L"test.log");
  EXPECT_FALSE(blocked.Writable());
  blocked.Info(L"lost");
  blocked.Log(2, L"lost %d", 1);
  CloseHandle(holder);
  EXPECT_EQ(Contents(), "[Info] kept\r\n");
}

bool NoFolder(std::wstring*) { return false; }

TEST_F(LoggerFile, NoApplicationDataFolderMeansNoFileAndSilentWrites) {
  Logger logger(subfolder_, L"test.log", &NoFolder);
  EXPECT_FALSE(logger.Writable());
  logger.Info(L"nowhere");
  logger.Log(0, L"nowhere %d", 2);
  EXPECT_FALSE(FileExists(path_));
  EXPECT_FALSE(FileExists(AppDataFolder() + subfolder_));
}

// Lines written by several threads at once stay whole.
struct Writer {
  Logger* logger;
  const wchar_t* text;
};

constexpr int kLinesPerWriter = 200;

int32_t WriteLines(void* argument) {
  Writer* w = static_cast<Writer*>(argument);
  for (int i = 0; i < kLinesPerWriter; ++i) {
    if (i % 2) {
      w->logger->Info(w->text);
    } else {
      w->logger->Log(0, L"%s", w->text);
    }
  }
  return 0;
}

TEST_F(LoggerFile, LinesOfConcurrentWritersNeverInterleave) {
  Logger logger(subfolder_, L"test.log");
  Writer writers[] = {{&logger, L"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
                      {&logger, L"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"},
                      {&logger, L"\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9"}};
  ka::KaPthreadThread threads[3] = {};
  for (int i = 0; i < 3; ++i) ASSERT_EQ(ka::pthread_create(&threads[i], nullptr, &WriteLines, &writers[i]), 0);
  for (auto& thread : threads) ASSERT_EQ(ka::pthread_join(thread, nullptr), 0);

  const std::string lines[] = {"[Info] " + std::string(48, 'a'), "[Info] " + std::string(48, 'b'),
                               "[Info] " + [] { std::string s; for (int i = 0; i < 10; ++i) s += "\xC3\xA9"; return s; }()};
  int counts[3] = {};
  const std::string bytes = Contents();
  size_t start = 0;
  for (size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
    const std::string line = bytes.substr(start, end - start);
    int which = -1;
    for (int i = 0; i < 3; ++i) if (line == lines[i]) which = i;
    ASSERT_GE(which, 0) << "broken line: " << line;
    ++counts[which];
  }
  EXPECT_EQ(start, bytes.size());
  for (int count : counts) EXPECT_EQ(count, kLinesPerWriter);
}

}  // namespace
