// Archives checked with independent tools: Info-ZIP zip and unzip, and Python's zipfile.
#include "core/io/ResourceZip.h"
#include "support/TempDir.h"
#include "tests/core/io/IoTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

namespace yoreva::core {
namespace {

namespace fs = boost::filesystem;
using namespace yoreva::core::testing;
using yoreva::testing::read_file;
using yoreva::testing::TempDir;
using yoreva::testing::write_file;

// Name (UTF-8) to bytes of a set of files, made on disk below `root`.
using Files = std::map<std::string, std::string>;

Files mixed_files() {
  return {
      {"contents.json", text_bytes(40000)},
      {"files/0123456789abcdef0123456789abcdef01234567", random_bytes(70000, 21)},
      {"files/loop.wav", std::string(30000, '\0') + random_bytes(3000, 22)},
      {"deep/er/still/one.txt", "one"},
      {"Zebra.txt", "capital"},
      {"\xc3\xa9t\xc3\xa9/\xe6\x9b\xb2.json", "{\"song\": 1}"},
  };
}

void make_tree(const fs::path& root, const Files& files) {
  for (const auto& [name, data] : files) {
    fs::create_directories((root / name).parent_path());
    write_file(root / name, data);
  }
}

class ZipInteropTest : public ::testing::Test {
 protected:
  // Writes a script for Python and runs it with the given arguments.
  CommandResult python(const std::string& script, const std::string& args) {
    write_file(dir_ / "script.py", script);
    return run_command("python3 " + quoted(dir_ / "script.py") + " " + args);
  }

  void expect_reads_back(const fs::path& archive, const Files& files) {
    const ResourceZip zip(wide(archive));
    for (const auto& [name, data] : files) {
      EXPECT_EQ(entry_bytes(zip, from_utf8(name)), data) << archive.filename().string() << ": " << name;
    }
  }

  TempDir dir_;
};

TEST_F(ZipInteropTest, OurArchivesPassTheOtherTools) {
  const Files files = mixed_files();
  const fs::path archive = dir_ / "ours.zip";
  {
    ResourceZip zip(wide(archive));
    for (const auto& [name, data] : files) {
      ASSERT_TRUE(zip.add_entry(from_utf8(name), std::make_unique<std::istringstream>(data)));
    }
    ASSERT_TRUE(zip.write_out({}));
  }
  const auto unzip_test = run_command("unzip -t " + quoted(archive));
  EXPECT_EQ(unzip_test.status, 0) << unzip_test.output;
  EXPECT_NE(unzip_test.output.find("No errors detected"), std::string::npos) << unzip_test.output;
  const auto python_test = run_command("python3 -m zipfile -t " + quoted(archive));
  EXPECT_EQ(python_test.status, 0) << python_test.output;
  EXPECT_NE(python_test.output.find("Done testing"), std::string::npos) << python_test.output;

  const fs::path out = dir_ / "unzipped";
  const auto extract = run_command("unzip -qq -o " + quoted(archive) + " -d " + quoted(out));
  ASSERT_EQ(extract.status, 0) << extract.output;
  // Info-ZIP unzip takes the names of an archive made on MS-DOS (made-by 63) for code page 437
  // whatever the UTF-8 flag says, so it is the judge of the plain names only; Python, which
  // reads the flag, extracts them all.
  const fs::path py_out = dir_ / "py-extracted";
  const auto py_extract = run_command("python3 -m zipfile -e " + quoted(archive) + " " + quoted(py_out));
  ASSERT_EQ(py_extract.status, 0) << py_extract.output;
  for (const auto& [name, data] : files) {
    if (std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
      EXPECT_EQ(read_file(out / name), data) << name;
    }
    EXPECT_EQ(read_file(py_out / name), data) << name;
  }

  // Python sees the same names, UTF-8 ones included, and the same bytes.
  const auto listed = python(
      "import sys, zipfile, hashlib\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "for i in z.infolist():\n"
      "    print(i.filename, hashlib.sha1(z.read(i)).hexdigest(), i.compress_type, i.create_version)\n",
      quoted(archive));
  ASSERT_EQ(listed.status, 0) << listed.output;
  EXPECT_NE(listed.output.find("\xc3\xa9t\xc3\xa9/\xe6\x9b\xb2.json"), std::string::npos) << listed.output;
  // Stored when deflate is not smaller (random bytes), deflated otherwise; made by version 63.
  EXPECT_NE(listed.output.find("files/0123456789abcdef0123456789abcdef01234567 "), std::string::npos);
  std::istringstream lines(listed.output);
  std::map<std::string, std::string> method;
  for (std::string name, sha, type, version; lines >> name >> sha >> type >> version;) {
    method[name] = type;
    EXPECT_EQ(version, "63") << name;
  }
  EXPECT_EQ(method["files/0123456789abcdef0123456789abcdef01234567"], "0");
  EXPECT_EQ(method["contents.json"], "8");
}

TEST_F(ZipInteropTest, InfoZipArchivesReadBack) {
  const Files files = mixed_files();
  const fs::path tree = dir_ / "tree";
  make_tree(tree, files);
  // Deflated and stored; Info-ZIP adds folder records and extra fields (time stamps, owners).
  for (const char* level : {"-6", "-0"}) {
    const fs::path archive = dir_ / (std::string("infozip") + level + ".zip");
    const auto made = run_command("cd " + quoted(tree) + " && zip -q -r " + level + " " + quoted(archive) + " .");
    ASSERT_EQ(made.status, 0) << made.output;
    expect_reads_back(archive, files);
    const ResourceZip zip(wide(archive));
    EXPECT_TRUE(zip.is_directory(L"deep/er"));
    EXPECT_EQ(zip.filelist(L"deep/er"), std::vector<std::wstring>{L"deep/er/still"});

    // Written again by us, it still passes Info-ZIP's own test.
    ResourceZip again(wide(archive));
    ASSERT_TRUE(again.write_out({}));
    const auto tested = run_command("unzip -t " + quoted(archive));
    EXPECT_EQ(tested.status, 0) << tested.output;
    expect_reads_back(archive, files);
  }

  // Entry comments (zip -c reads one line per entry).
  const fs::path commented = dir_ / "comments.zip";
  const auto made = run_command("cd " + quoted(tree) + " && printf 'first\\nsecond\\n' | zip -q -c " +
                                quoted(commented) + " contents.json Zebra.txt");
  ASSERT_EQ(made.status, 0) << made.output;
  expect_reads_back(commented, {{"contents.json", files.at("contents.json")}, {"Zebra.txt", "capital"}});

  // An archive comment puts the end record out of place: the archive opens empty.
  const fs::path with_comment = dir_ / "archive-comment.zip";
  ASSERT_EQ(run_command("cd " + quoted(tree) + " && zip -q " + quoted(with_comment) + " Zebra.txt").status, 0);
  ASSERT_EQ(run_command("printf 'an archive comment\\n' | zip -q -z " + quoted(with_comment)).status, 0);
  LogCapture log;
  EXPECT_TRUE(ResourceZip(wide(with_comment)).filelist(L"").empty());
  EXPECT_TRUE(log.has("[zip] bad signature"));
}

TEST_F(ZipInteropTest, PythonArchivesReadBack) {
  const Files files = mixed_files();
  make_tree(dir_ / "tree", files);
  // Stored and deflated, with entry comments and extra fields; and one written to a pipe, whose
  // entries carry data descriptors.
  const auto made = python(
      "import os, sys, zipfile\n"
      "root, out = sys.argv[1], sys.argv[2]\n"
      "names = sorted(os.path.relpath(os.path.join(d, f), root) for d, _, fs in os.walk(root) for f in fs)\n"
      "for method, suffix in ((zipfile.ZIP_STORED, 'stored'), (zipfile.ZIP_DEFLATED, 'deflated')):\n"
      "    with zipfile.ZipFile(os.path.join(out, 'py-' + suffix + '.zip'), 'w', method) as z:\n"
      "        for n in names:\n"
      "            info = zipfile.ZipInfo(n, (2024, 5, 6, 7, 8, 10))\n"
      "            info.compress_type = method\n"
      "            info.comment = b'comment of ' + n.encode()\n"
      "            info.extra = b'\\xfe\\xca\\x04\\x00abcd'\n"
      "            z.writestr(info, open(os.path.join(root, n), 'rb').read())\n"
      "class Pipe:\n"
      "    def __init__(self, f): self.f = f\n"
      "    def write(self, b): return self.f.write(b)\n"
      "    def flush(self): self.f.flush()\n"
      "with open(os.path.join(out, 'py-piped.zip'), 'wb') as f:\n"
      "    with zipfile.ZipFile(Pipe(f), 'w', zipfile.ZIP_DEFLATED) as z:\n"
      "        for n in names:\n"
      "            with z.open(n, 'w') as e: e.write(open(os.path.join(root, n), 'rb').read())\n"
      "with zipfile.ZipFile(os.path.join(out, 'py-comment.zip'), 'w') as z:\n"
      "    z.writestr('a.txt', 'a')\n"
      "    z.comment = b'archive comment'\n",
      quoted(dir_ / "tree") + " " + quoted(dir_.path()));
  ASSERT_EQ(made.status, 0) << made.output;
  for (const char* name : {"py-stored.zip", "py-deflated.zip", "py-piped.zip"}) expect_reads_back(dir_ / name, files);

  const ResourceZip stored(wide(dir_ / "py-stored.zip"));
  const ZipStoredEntry* rec = stored.stored_entry(L"Zebra.txt");
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->modtime, 7 * 2048 + 8 * 32 + 5);
  EXPECT_EQ(rec->moddate, (2024 - 1980) * 512 + 5 * 32 + 6);

  // The piped archive's data descriptors are not written again: the flag no longer announces one.
  const ResourceZip piped(wide(dir_ / "py-piped.zip"));
  EXPECT_NE(piped.stored_entry(L"Zebra.txt")->flag & 8, 0);
  auto copy = std::make_shared<ResourceZip>(wide(dir_ / "copy.zip"));
  auto source = std::make_shared<ResourceZip>(wide(dir_ / "py-piped.zip"));
  for (const auto& [name, data] : files) ASSERT_TRUE(copy->add_entry(from_utf8(name), ResourceEntry(source, from_utf8(name))));
  ASSERT_TRUE(copy->write_out({}));
  for (const auto& r : read_central_records(read_file(dir_ / "copy.zip"))) {
    EXPECT_EQ(r.flag & 8, 0u) << r.name;
  }
  const auto tested = run_command("unzip -t " + quoted(dir_ / "copy.zip"));
  EXPECT_EQ(tested.status, 0) << tested.output;
  const auto python_test = run_command("python3 -m zipfile -t " + quoted(dir_ / "copy.zip"));
  EXPECT_EQ(python_test.status, 0) << python_test.output;
  expect_reads_back(dir_ / "copy.zip", files);

  LogCapture log;
  EXPECT_TRUE(ResourceZip(wide(dir_ / "py-comment.zip")).filelist(L"").empty());
  EXPECT_TRUE(log.has("[zip] bad signature"));
}

}  // namespace
}  // namespace yoreva::core
