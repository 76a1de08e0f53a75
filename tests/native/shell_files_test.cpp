// Asset lookup of the page server and the download naming rules.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "shell/assets.h"
#include "shell/paths.h"
#include "test_support.h"

namespace scrivane::shell {
namespace {

constexpr unsigned char kBytes[] = "x";
const std::array<embedded::File, 3> kFiles{{
    {"assets/index-1a2b.js", kBytes, 1, 1, false},
    {"index.html", kBytes, 1, 1, false},
    {"scrivane-logo.png", kBytes, 1, 1, false},
}};

TEST(AssetLookupTest, MapsRequestPathsToFiles) {
  struct Case {
    const char* path;
    std::optional<std::string> file;
    std::string mime;
  };
  const Case cases[] = {
      {"/", "index.html", "text/html; charset=utf-8"},
      {"", "index.html", "text/html; charset=utf-8"},
      {"/assets/index-1a2b.js", "assets/index-1a2b.js", "text/javascript; charset=utf-8"},
      {"/assets/index-1a2b.js?v=2", "assets/index-1a2b.js", "text/javascript; charset=utf-8"},
      {"/scrivane-logo.png", "scrivane-logo.png", "image/png"},
      // History routes survive a reload.
      {"/case/new", "index.html", "text/html; charset=utf-8"},
      {"/admin/templates", "index.html", "text/html; charset=utf-8"},
      // A missing file is not answered with the page.
      {"/assets/missing.js", std::nullopt, ""},
      {"/assets?type=logo", std::nullopt, ""},
      {"/assets/logo", std::nullopt, ""},
      {"/assets/../scrivane-logo.png", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    const auto asset = resolve_asset(kFiles, c.path);
    ASSERT_EQ(asset.has_value(), c.file.has_value()) << c.path;
    if (!asset) continue;
    EXPECT_EQ(asset->name, *c.file) << c.path;
    EXPECT_EQ(asset->mime_type, c.mime) << c.path;
  }
}

// The header set replaces every header of the response, so a type left out
// of it reaches the page as no type at all; with "nosniff" the web view then
// drops stylesheets and scripts.
TEST(AssetLookupTest, EveryServedFileCarriesItsTypeInTheHeaders) {
  for (const char* name : {"index.html", "assets/index-1a2b.css", "assets/index-1a2b.js", "assets/dm-sans.woff2",
                           "scrivane-logo.png", "letterhead.jpeg", "unknown.bin"}) {
    const Asset asset{name, mime_type_for(name)};
    const auto headers = response_headers_for(asset);
    const auto header = [&](std::string_view wanted) -> std::optional<std::string> {
      for (const auto& [key, value] : headers)
        if (key == wanted) return value;
      return std::nullopt;
    };
    EXPECT_EQ(header("Content-Type"), asset.mime_type) << name;
    EXPECT_EQ(header("X-Content-Type-Options"), "nosniff") << name;
    EXPECT_EQ(header("Content-Security-Policy"), std::string(kContentSecurityPolicy)) << name;
  }
  EXPECT_EQ(mime_type_for("assets/index-1a2b.css"), "text/css; charset=utf-8");
  EXPECT_EQ(mime_type_for("assets/dm-sans.woff2"), "font/woff2");
}

TEST(DownloadPathTest, NeverOverwritesAnExistingFile) {
  testing::TempDir dir;
  EXPECT_EQ(paths::unique_download_path(dir.path(), "NOA_Doe_Roe.docx"), dir.path() / "NOA_Doe_Roe.docx");
  testing::write_text(dir.path() / "NOA_Doe_Roe.docx", "1");
  testing::write_text(dir.path() / "NOA_Doe_Roe (1).docx", "2");
  EXPECT_EQ(paths::unique_download_path(dir.path(), "NOA_Doe_Roe.docx"), dir.path() / "NOA_Doe_Roe (2).docx");
  // A suggested name cannot climb out of the download folder.
  EXPECT_EQ(paths::unique_download_path(dir.path(), "../../evil.docx"), dir.path() / "evil.docx");
}

}  // namespace
}  // namespace scrivane::shell
