// Image intake into the vault's assets folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "commands/fs_images.hpp"
#include "test_support.hpp"

namespace {

using dravo::test::read_text;
using dravo::test::TempDir;
using dravo::test::write_text;
namespace stdfs = std::filesystem;

// Zero leaves the name as it is; otherwise "-n" goes before the last dot, or at the end when there
// is none. A name whose only dot leads counts as having no extension, and the extension keeps its
// case.
TEST(ImageNames, NumberedCandidates) {
  const std::tuple<const char*, unsigned long, const char*> cases[] = {
      {"photo.png", 0, "photo.png"}, {"photo.png", 1, "photo-1.png"},     {"photo.png", 12, "photo-12.png"},
      {"archive.tar.gz", 1, "archive.tar-1.gz"}, {"README", 1, "README-1"}, {".png", 1, ".png-1"},
      {"my photo.PNG", 2, "my photo-2.PNG"}};
  for (auto [wanted, n, name] : cases) EXPECT_EQ(dravo::fs::numbered_name(wanted, n), name) << wanted << n;
}

TEST(CopyImageToAssets, CreatesTheFolderAndNumbersTakenNames) {
  TempDir src, vault;
  write_text(src / "photo.png", "PNG");
  // Returns the vault-relative path of the copy, making the assets folder on first use.
  auto first = dravo::fs::copy_image_to_assets(src / "photo.png", vault.path());
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(*first, "./assets/photo.png");
  EXPECT_EQ(read_text(vault / "assets/photo.png"), "PNG");

  write_text(vault / "assets/photo-1.png", "other");
  // photo.png and photo-1.png are taken, so the next free number is 2, and the existing file is
  // left as it was.
  EXPECT_EQ(*dravo::fs::copy_image_to_assets(src / "photo.png", vault.path()), "./assets/photo-2.png");
  EXPECT_EQ(read_text(vault / "assets/photo-1.png"), "other");
  // A picture already in the assets folder gets a second copy.
  EXPECT_EQ(*dravo::fs::copy_image_to_assets(vault / "assets/photo.png", vault.path()), "./assets/photo-3.png");
  // A dangling link holds its name: never written through.
  stdfs::create_symlink(vault / "elsewhere.png", vault / "assets/photo-4.png");
  // The dangling link at photo-4.png counts as taken, so 5 is used and the link's target is never
  // created.
  EXPECT_EQ(*dravo::fs::copy_image_to_assets(src / "photo.png", vault.path()), "./assets/photo-5.png");
  EXPECT_FALSE(stdfs::exists(vault / "elsewhere.png"));
}

TEST(CopyImageToAssets, Messages) {
  TempDir t;
  write_text(t / "img.png", "x");
  write_text(t / "vault-file", "x");
  // A folder and a missing path are both refused as sources; a vault that is a regular file makes
  // the assets folder impossible to create.
  EXPECT_EQ(dravo::fs::copy_image_to_assets(t.path(), t.path()).error(), "Source is not a file: " + t.path());
  EXPECT_EQ(dravo::fs::copy_image_to_assets(t / "none.png", t.path()).error(), "Source is not a file: " + t / "none.png");
  auto no_dir = dravo::fs::copy_image_to_assets(t / "img.png", t / "vault-file");
  ASSERT_FALSE(no_dir);
  EXPECT_TRUE(no_dir.error().starts_with("Failed to create assets dir: ")) << no_dir.error();
}

TEST(SaveImageBytes, WritesTheBytesUnderAFreeName) {
  TempDir vault;
  std::vector<std::uint8_t> data = {0, 1, 2, 255};
  EXPECT_EQ(*dravo::fs::save_image_bytes(data, "my photo.png", vault.path()), "./assets/my photo.png");
  EXPECT_EQ(*dravo::fs::save_image_bytes(data, "my photo.png", vault.path()), "./assets/my photo-1.png");
  EXPECT_EQ(read_text(vault / "assets/my photo-1.png"), std::string("\0\1\2\xff", 4));
  // Only the last component of the name counts: nothing is written outside the assets folder.
  EXPECT_EQ(*dravo::fs::save_image_bytes(data, "../../escape.png", vault.path()), "./assets/escape.png");
  EXPECT_FALSE(stdfs::exists(vault / "escape.png"));
  // ".." leaves no file name, so the write itself fails.
  EXPECT_TRUE(dravo::fs::save_image_bytes(data, "..", vault.path()).error().starts_with("Failed to write image: "));

  write_text(vault / "file", "x");
  auto no_dir = dravo::fs::save_image_bytes(data, "a.png", vault / "file");
  ASSERT_FALSE(no_dir);
  EXPECT_TRUE(no_dir.error().starts_with("Failed to create assets dir: ")) << no_dir.error();
}

}  // namespace
