#include "ToolOptions.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "CommandLine.hpp"
#include "CorvaneTesting/CertificateAuthority.hpp"
#include "TestSupport/TemporaryDirectory.hpp"
#include "UsageError.hpp"

namespace {

using corvane::HTTPMediaType;
using corvane::HTTPMethod;
using corvane::HTTPVerbosityLevel;
using corvane::testkit::CertificateAuthority;
using corvane::testkit::TemporaryDirectory;

/// What the user is told about this command line; empty when it will do.
std::string problem(const CommandLine& line) {
  try {
    ToolOptions::from(line);
    return "";
  } catch (const UsageError& error) {
    return error.what();
  }
}

std::string problemOfJSON(const std::string& text) { return problem({.url = "http://host/", .json = text}); }

std::string urlOf(const std::string& url, std::vector<std::string> queryItems) {
  return ToolOptions::from({.url = url, .queryItems = std::move(queryItems)}).urls.at(0).absoluteString();
}

corvane::HTTPHeaders headersOf(std::vector<std::string> headers) {
  return ToolOptions::from({.url = "http://host/", .headers = std::move(headers)}).headers;
}

TEST(ToolOptionsTest, sendsAGetUnlessThereIsABody) {
  EXPECT_EQ(ToolOptions::from({.url = "http://host/"}).method, HTTPMethod::get);
  EXPECT_EQ(ToolOptions::from({.url = "http://host/", .data = ""}).method, HTTPMethod::post);
  EXPECT_EQ(ToolOptions::from({.method = "PUT", .url = "http://host/", .data = "x"}).method, HTTPMethod::put);
}

TEST(ToolOptionsTest, takesURLsOfTheWebOnly) {
  EXPECT_EQ(problem({.url = "http://host/"}), "");
  EXPECT_EQ(problem({.url = "HTTPS://host"}), "");
  EXPECT_EQ(problem({.url = "ftp://host/"}),
            "'ftp://host/' is no URL to send to: it must start with http:// or https://");
  EXPECT_EQ(problem({.url = "host/path"}), "'host/path' is no URL to send to: it must start with http:// or https://");
  EXPECT_EQ(problem({.url = "http:///path"}), "'http:///path' is no URL to send to: it names no host");
  EXPECT_EQ(problem({.url = "http://host:port/"}).find("\"http://host:port/\" is not a URL: "), 0U);
}

TEST(ToolOptionsTest, showsNoSecretOfWhatItRefuses) {
  const std::vector<std::string> problems = {problem({.url = "http://ada:s3cret@host:port/"}),
                                             problem({.url = "ftp://ada:s3cret@host/?token=s3cret"}),
                                             problem({.url = "http://host/", .headers = {"Authorization s3cret"}}),
                                             problem({.url = "http://host/", .headers = {"Cookie: s3cret\n"}}),
                                             problem({.url = "http://host/", .bearer = "s3 cret"}),
                                             problem({.url = "http://host/", .cookies = {"a=s3cret;"}})};
  for (const std::string& each : problems) {
    EXPECT_NE(each, "");
    EXPECT_EQ(each.find("s3cret"), std::string::npos) << each;
  }
}

TEST(ToolOptionsTest, putsQueryItemsAfterTheURLsOwnQuery) {
  EXPECT_EQ(urlOf("http://host/p?a=%31", {}), "http://host/p?a=%31");
  EXPECT_EQ(urlOf("http://host/p?a=%31", {"b=2"}), "http://host/p?a=%31&b=2");
  EXPECT_EQ(urlOf("http://host/p", {"b=2", "c"}), "http://host/p?b=2&c");
  EXPECT_EQ(urlOf("http://host/p?", {"b=2"}), "http://host/p?b=2");
  EXPECT_EQ(urlOf("http://host/p#part", {"b=2"}), "http://host/p?b=2#part");
}

TEST(ToolOptionsTest, encodesQueryItemsSoThatTheyArriveAsWritten) {
  EXPECT_EQ(urlOf("http://host/", {"q=a b&c=d+e#f"}), "http://host/?q=a%20b%26c%3Dd%2Be%23f");
  EXPECT_EQ(urlOf("http://host/", {"n\u00e9=%41"}), "http://host/?n%C3%A9=%2541");
}

TEST(ToolOptionsTest, refusesAQueryItemWithoutAName) {
  EXPECT_EQ(problem({.url = "http://host/", .queryItems = {"=2"}}), "'=2' is no query item: write NAME=VALUE");
}

TEST(ToolOptionsTest, takesHeaderFieldsApartAtTheFirstColon) {
  const auto headers = headersOf({"X-One:1", "X-Two: \t a: b \t", "X-Empty:"});

  ASSERT_EQ(headers.count(), 3U);
  EXPECT_EQ(*headers.find("X-One"), "1");
  EXPECT_EQ(*headers.find("X-Two"), "a: b");
  EXPECT_EQ(*headers.find("X-Empty"), "");
}

TEST(ToolOptionsTest, joinsHeaderFieldsWhoseNamesDifferInCaseOnly) {
  const auto headers = headersOf({"X-Many: 1", "Other: a", "x-many: 2"});

  ASSERT_EQ(headers.count(), 2U);
  EXPECT_EQ(*headers.find("X-Many"), "1, 2");
}

TEST(ToolOptionsTest, refusesWhatIsNoHeaderField) {
  EXPECT_EQ(problem({.url = "http://host/", .headers = {"no colon"}}),
            "'no...' is no header field: write 'NAME: VALUE'");
  EXPECT_NE(problem({.url = "http://host/", .headers = {"Bad Name: 1"}}), "");
  EXPECT_NE(problem({.url = "http://host/", .headers = {": 1"}}), "");
  EXPECT_NE(problem({.url = "http://host/", .headers = {"A: 1\r\nB: 2"}}), "");
}

TEST(ToolOptionsTest, followsRedirectsAsItIsTold) {
  const auto redirects = [](std::optional<std::string> how) {
    return ToolOptions::from({.url = "http://host/", .follow = std::move(how)}).client.redirects;
  };
  EXPECT_EQ(redirects(std::nullopt).limit, 20);
  EXPECT_EQ(redirects("3").limit, 3);
  EXPECT_EQ(redirects("no").following, platform::RedirectFollowing::never);
  EXPECT_EQ(redirects("same-origin").following, platform::RedirectFollowing::sameOrigin);
}

TEST(ToolOptionsTest, takesARedirectForASuccessWhereItIsNotFollowed) {
  EXPECT_TRUE(ToolOptions::from({.url = "http://host/", .follow = "no"}).accepts(302));
  EXPECT_TRUE(ToolOptions::from({.url = "http://host/", .follow = "same-origin"}).accepts(302));
  EXPECT_FALSE(ToolOptions::from({.url = "http://host/", .follow = "no"}).accepts(404));
  EXPECT_FALSE(ToolOptions::from({.url = "http://host/", .follow = "1"}).accepts(302));
}

TEST(ToolOptionsTest, sendsATokenAndCookies) {
  const auto options = ToolOptions::from({.url = "http://host/", .bearer = "abc", .cookies = {"a=1", "b=2"}});

  EXPECT_EQ(*options.headers.find("Authorization"), "Bearer abc");
  EXPECT_EQ(*options.headers.find("Cookie"), "a=1; b=2");
}

TEST(ToolOptionsTest, readsATokenFromAFile) {
  const TemporaryDirectory folder;

  const auto options = ToolOptions::from({.url = "http://host/", .bearer = "@" + folder.write("token", "abc\n")});

  EXPECT_EQ(*options.headers.find("Authorization"), "Bearer abc");
}

TEST(ToolOptionsTest, refusesTwoIdentities) {
  EXPECT_EQ(problem({.url = "http://ada@host/", .user = "a:b"}),
            "give one of --user, --bearer and the user in the URL");
  EXPECT_EQ(problem({.url = "http://host/", .headers = {"authorization: x"}, .bearer = "c"}),
            "give one of the header Authorization, --user and --bearer");
  EXPECT_EQ(problem({.url = "http://host/", .headers = {"Cookie: x"}, .cookies = {"a=1"}}),
            "give one of the header Cookie and --cookie");
  EXPECT_EQ(problem({.url = "http://host/", .bearer = "two words"}),
            "--bearer: a token is not empty and has no spaces");
  for (const auto& [cookie, shown] :
       {std::pair{"a", "'a'"}, {"=1", "'...'"}, {"a=1; b=2", "'a...'"}, {"a=1\n", "'a...'"}}) {
    EXPECT_EQ(problem({.url = "http://host/", .cookies = {cookie}}),
              std::string(shown) + " is no cookie: write NAME=VALUE, without semicolons");
  }
}

TEST(ToolOptionsTest, goesThroughAProxy) {
  const auto proxy =
      ToolOptions::from({.url = "http://host/", .proxy = "http://u:p@proxy:3128", .proxyExceptions = {"example.com"}})
          .client.connections.proxy;

  EXPECT_EQ(proxy.host, "proxy");
  EXPECT_EQ(proxy.exceptions, std::vector<std::string>{"example.com"});
  EXPECT_FALSE(proxy.exceptsLoopback);
  EXPECT_EQ(proxy.authentication, platform::ProxyAuthentication::basic);
  EXPECT_TRUE(problem({.url = "http://host/", .proxy = "ftp://proxy"}).starts_with("--proxy: "));
}

TEST(ToolOptionsTest, tellsTheProxyItsUserByDigest) {
  CommandLine line{.url = "http://host/", .proxy = "http://ada:secret@proxy:3128", .proxyAuthentication = "digest"};
  const auto options = ToolOptions::from(line);
  EXPECT_EQ(options.client.connections.proxy.authentication, platform::ProxyAuthentication::digest);
  EXPECT_TRUE(options.clientOptionsForCurl.ends_with(" --proxy-digest")) << options.clientOptionsForCurl;

  line.proxy = "http://proxy:3128";
  EXPECT_THAT(problem(line), testing::HasSubstr("needs a user name"));
  line.proxy = "socks5h://ada:secret@proxy:3128";
  EXPECT_THAT(problem(line), testing::HasSubstr("SOCKS does not have it"));
}

TEST(ToolOptionsTest, tellsCurlTheSame) {
  const auto options = ToolOptions::from({.url = "http://host/",
                                          .follow = "3",
                                          .user = "ada:it's",
                                          .authentication = "digest",
                                          .proxy = "http://proxy:3128",
                                          .proxyExceptions = {"a.example", "b.example"},
                                          .curl = true});

  EXPECT_EQ(
      options.clientOptionsForCurl,
      R"( --location --max-redirs 3 --digest --user 'ada:it'\''s' --proxy 'http://proxy:3128' --noproxy 'a.example,b.example')");
}

TEST(ToolOptionsTest, readsTheBodyFromAFile) {
  const TemporaryDirectory folder;
  const std::string bytes("a\0b\xff", 4);

  const auto options = ToolOptions::from({.url = "http://host/", .bodyFile = folder.write("body", bytes)});

  EXPECT_EQ(options.body->view(), bytes);
  EXPECT_EQ(options.method, HTTPMethod::post);
}

TEST(ToolOptionsTest, saysWhyTheBodyCannotBeRead) {
  const TemporaryDirectory folder;

  const std::string missing = problem({.url = "http://host/", .bodyFile = folder / "missing"});
  const std::string directory = problem({.url = "http://host/", .bodyFile = folder.path()});

  EXPECT_NE(missing.find("No such file"), missing.npos) << missing;
  EXPECT_NE(directory.find("Is a directory"), directory.npos) << directory;
}

TEST(ToolOptionsTest, takesTheContentTypeFromItsOptionOrElseFromAHeaderField) {
  const CommandLine both{
      .url = "http://host/", .headers = {"content-type: text/csv"}, .data = "x", .contentType = "text/plain"};
  CommandLine field = both;
  field.contentType.reset();
  CommandLine none = field;
  none.headers.clear();

  EXPECT_EQ(ToolOptions::from(both).contentType.rawValue(), "text/plain");
  EXPECT_EQ(ToolOptions::from(field).contentType.rawValue(), "text/csv");
  EXPECT_EQ(ToolOptions::from(none).contentType.rawValue(), "application/octet-stream");
}

TEST(ToolOptionsTest, sendsJSONAsItWasWritten) {
  const auto options = ToolOptions::from({.url = "http://host/", .json = "{\"a\" : 1.50,\n\t\"a\": \"\\u00e9\"}"});

  EXPECT_EQ(options.body->view(), "{\"a\" : 1.50,\n\t\"a\": \"\\u00e9\"}");
  EXPECT_EQ(options.method, HTTPMethod::post);
  EXPECT_EQ(options.contentType, HTTPMediaType::json);
  EXPECT_EQ(options.acceptType, HTTPMediaType::json);
}

TEST(ToolOptionsTest, letsJSONHaveAMethodAndATypeOfItsOwn) {
  const auto options = ToolOptions::from(
      {.method = "PATCH", .url = "http://host/", .json = "[]", .contentType = "application/json-patch+json"});

  EXPECT_EQ(options.method, HTTPMethod::patch);
  EXPECT_EQ(options.contentType.rawValue(), "application/json-patch+json");
}

TEST(ToolOptionsTest, asksForAnythingUnlessJSONIsSent) {
  EXPECT_EQ(ToolOptions::from({.url = "http://host/", .data = "{}"}).acceptType, HTTPMediaType::any);
}

TEST(ToolOptionsTest, saysWhereATextStopsBeingJSON) {
  EXPECT_EQ(problemOfJSON("{\"id\": 7 \"x\": 1}"),
            "--json: the text is not JSON: expected a comma or a closing brace at byte 9 (after '{\"id\": 7 ')");
  EXPECT_EQ(problemOfJSON(""),
            "--json: the text is not JSON: expected a value at byte 0, where the text ends (at the start)");
  EXPECT_EQ(problemOfJSON("[1] x"),
            "--json: the text is not JSON: expected the end of the document at byte 4 (after '[1] ')");
  EXPECT_EQ(problemOfJSON("[\"\xff\"]"), "--json: the text is not UTF-8 (after '[')");
}

TEST(ToolOptionsTest, showsTheEndOfALongTextThatStopsBeingJSON) {
  const std::string problem =
      problemOfJSON("[\"" + std::string(100, 'a') + "\u4f60\u4f60\u4f60\u4f60\u4f60\u4f60\u4f60\",\n}");

  EXPECT_NE(problem.find("(after '...\u4f60\u4f60\u4f60\u4f60\u4f60\u4f60\u4f60\", ')"), problem.npos) << problem;
}

TEST(ToolOptionsTest, refusesOptionsOfABodyThatIsNotThere) {
  EXPECT_EQ(problem({.url = "http://host/", .gzip = true}), "--gzip needs a body: give --json, --data or --body-file");
  EXPECT_EQ(problem({.url = "http://host/", .contentType = "text/plain"}),
            "--content-type needs a body: give --json, --data, --body-file or --upload");
}

TEST(ToolOptionsTest, uploadsAFileWithTheTypeOfItsExtension) {
  const TemporaryDirectory folder;
  const std::string file = folder.write("report.csv", "a,b");

  const auto options = ToolOptions::from({.url = "http://host/", .upload = file});

  ASSERT_TRUE(options.uploadedFile);
  EXPECT_EQ(options.uploadedFile->fileSystemPath(), file);
  EXPECT_EQ(options.method, HTTPMethod::post);
  EXPECT_EQ(options.contentType.rawValue(), "text/csv");
  EXPECT_TRUE(options.isTransfer());
  EXPECT_FALSE(options.body);
}

TEST(ToolOptionsTest, letsAnUploadHaveAMethodAndATypeOfItsOwn) {
  const TemporaryDirectory folder;
  const CommandLine line{.method = "PUT",
                         .url = "http://host/",
                         .headers = {"Content-Type: text/x-own"},
                         .upload = folder.write("report.csv", "")};
  CommandLine optionToo = line;
  optionToo.contentType = "text/plain";

  EXPECT_EQ(ToolOptions::from(line).method, HTTPMethod::put);
  EXPECT_EQ(ToolOptions::from(line).contentType.rawValue(), "text/x-own");
  EXPECT_EQ(ToolOptions::from(optionToo).contentType.rawValue(), "text/plain");
}

TEST(ToolOptionsTest, saysWhyAFileCannotBeUploaded) {
  const TemporaryDirectory folder;
  const std::string missing = folder / "missing";

  EXPECT_EQ(problem({.url = "http://host/", .upload = missing}),
            "cannot read the file to upload: \"" + missing + "\": No such file or directory");
  EXPECT_EQ(problem({.url = "http://host/", .upload = folder.path()}),
            "cannot read the file to upload: \"" + folder.path().string() + "\": Is a directory");
}

TEST(ToolOptionsTest, uploadsRegularFilesOnly) {
  EXPECT_EQ(problem({.url = "http://host/", .upload = "/dev/null"}),
            "cannot read the file to upload: \"/dev/null\": Not a regular file");
}

TEST(ToolOptionsTest, makesAForm) {
  const auto options = ToolOptions::from({.url = "http://host/", .formSections = {"a=b", "c=d"}});

  ASSERT_EQ(options.formSections.size(), 2U);
  EXPECT_EQ(options.formSections[1].name, "c");
  EXPECT_EQ(options.method, HTTPMethod::post);
  EXPECT_EQ(options.contentType, HTTPMediaType::multipartFormData);
  EXPECT_TRUE(options.isTransfer());
}

TEST(ToolOptionsTest, leavesTheBoundaryOfAFormToTheLibrary) {
  const CommandLine mixed{.url = "http://host/", .formSections = {"a=b"}, .contentType = "multipart/mixed"};
  CommandLine bounded = mixed;
  bounded.contentType = "multipart/mixed; boundary=x";

  EXPECT_EQ(ToolOptions::from(mixed).contentType.rawValue(), "multipart/mixed");
  EXPECT_EQ(problem(bounded), "the boundary of a form is chosen when it is made: leave it out of the content type");
}

TEST(ToolOptionsTest, compressesBodiesInMemoryOnly) {
  const TemporaryDirectory folder;
  const std::string inMemoryOnly = "--gzip is for bodies in memory: give --json, --data or --body-file";

  EXPECT_EQ(problem({.url = "http://host/", .upload = folder.write("a", ""), .gzip = true}), inMemoryOnly);
  EXPECT_EQ(problem({.url = "http://host/", .formSections = {"a=b"}, .gzip = true}), inMemoryOnly);
}

TEST(ToolOptionsTest, downloadsIntoADirectoryThatIsThere) {
  const TemporaryDirectory folder;
  const std::string missing = folder / "missing";
  const std::string file = folder.write("file", "");

  EXPECT_EQ(ToolOptions::from({.url = "http://host/", .download = folder.path()}).downloadDirectory, folder.path());
  EXPECT_EQ(problem({.url = "http://host/", .download = missing}),
            "cannot save files in \"" + missing + "\": No such file or directory");
  EXPECT_EQ(problem({.url = "http://host/", .download = file}),
            "cannot save files in \"" + file + "\": Not a directory");
  EXPECT_EQ(problem({.method = "HEAD", .url = "http://host/", .download = folder.path()}),
            "the response to a HEAD request has no body to download");
}

TEST(ToolOptionsTest, refusesABodyInAHead) {
  EXPECT_EQ(problem({.method = "HEAD", .url = "http://host/", .data = "x"}), "a HEAD request cannot carry a body");
  EXPECT_EQ(problem({.method = "HEAD", .url = "http://host/", .json = "{}"}), "a HEAD request cannot carry a body");
}

TEST(ToolOptionsTest, takesCertificatesInDERForm) {
  const TemporaryDirectory folder;
  const std::string certificate = folder.write("root.der", CertificateAuthority().certificate().der());
  const std::string other = folder.write("root.pem", "-----BEGIN CERTIFICATE-----\n");

  EXPECT_EQ(ToolOptions::from({.url = "http://host/", .trustedCertificates = {certificate}}).trustedCertificates.size(),
            1U);
  EXPECT_EQ(problem({.url = "http://host/", .trustedCertificates = {certificate, other}}),
            "'" + other + "' is in PEM form, and --trust takes DER: openssl x509 -in " + other +
                " -outform DER -out authority.der");
  const std::string text = folder.write("text", "no certificate");
  EXPECT_EQ(problem({.url = "http://host/", .trustedCertificates = {text}}),
            "'" + text + "' is not a certificate in DER form");
  EXPECT_NE(problem({.url = "http://host/", .trustedCertificates = {folder / "missing"}}), "");
}

TEST(ToolOptionsTest, acceptsTheUsualStatusesAndThoseListed) {
  const auto options = ToolOptions::from({.url = "http://host/", .acceptedStatuses = {404, 999}});

  for (const int status : {200, 201, 206, 404, 999}) EXPECT_TRUE(options.accepts(status)) << status;
  for (const int status : {199, 207, 304, 400, 405, 500}) EXPECT_FALSE(options.accepts(status)) << status;
}

TEST(ToolOptionsTest, knowsTheLevelsOfVerbosity) {
  EXPECT_EQ(ToolOptions::from({.url = "http://host/"}).verbosity, HTTPVerbosityLevel::none);
  EXPECT_EQ(ToolOptions::from({.url = "http://host/", .verbosity = "brief"}).verbosity, HTTPVerbosityLevel::brief);
  EXPECT_EQ(ToolOptions::from({.url = "http://host/", .verbosity = "verbose"}).verbosity, HTTPVerbosityLevel::verbose);
}

TEST(ToolOptionsTest, takesADigestByItsKind) {
  const std::string hex(64, 'a');
  EXPECT_EQ(ToolOptions::from({.url = "http://host/", .output = "a", .digest = "sha256:" + hex}).expectedDigest,
            corvane::SHA256Digest(hex));
  for (const std::string& text : {hex, "md5:" + hex, std::string("sha256:"), "sha256:" + hex + "a"}) {
    EXPECT_THROW(ToolOptions::from({.url = "http://host/", .output = "a", .digest = text}), UsageError) << text;
  }
}

TEST(ToolOptionsTest, downloadsToFilesOnly) {
  const auto downloads = [](const CommandLine& line) { return ToolOptions::from(line).downloadsToOutput; };
  EXPECT_FALSE(downloads({.url = "http://host/"}));
  EXPECT_TRUE(downloads({.url = "http://host/", .output = "new"}));
  EXPECT_FALSE(downloads({.url = "http://host/", .output = "/dev/null"}));
  EXPECT_FALSE(downloads({.url = "http://host/", .formSections = {"a=b"}, .output = "new"}));
  EXPECT_FALSE(downloads({.url = "http://host/", .output = "new", .poll = 1}));
  EXPECT_FALSE(downloads({.method = "HEAD", .url = "http://host/", .output = "new"}));
  EXPECT_THROW(downloads({.url = "http://host/", .output = "/dev/null", .continues = true}), UsageError);
}

TEST(ToolOptionsTest, downloadsOnlyWhereEachOutputCanBeReplaced) {
  const TemporaryDirectory folder;
  const auto downloads = [](const CommandLine& line) { return ToolOptions::from(line).downloadsToOutput; };
  std::filesystem::create_symlink("/dev/null", folder / "a.2");

  EXPECT_TRUE(downloads({.url = "http://host/", .output = folder / "a"}));
  EXPECT_FALSE(downloads({.url = "http://host/", .output = folder / "a", .repeat = 2}));
  EXPECT_FALSE(downloads({.url = "http://host/", .furtherURLs = {"http://host/b"}, .output = folder / "a"}));
}

TEST(ToolOptionsTest, leavesTheRangeToADownloadThatGoesOn) {
  const CommandLine line{.url = "http://host/", .headers = {"range: bytes=0-9"}, .output = "a", .continues = true};
  EXPECT_EQ(problem(line), "--continue asks for ranges itself: leave out the header Range");
}

TEST(ToolOptionsTest, numbersTheOutputsOfSeveralResponses) {
  const ToolOptions one = ToolOptions::from({.url = "http://host/", .output = "a", .continues = true});
  const ToolOptions two = ToolOptions::from({.url = "http://host/", .output = "a", .repeat = 2});

  EXPECT_EQ(one.destination(1)->path, "a");
  EXPECT_TRUE(one.destination(1)->resumes);
  EXPECT_EQ(two.destination(2)->path, "a.2");
  EXPECT_FALSE(two.destination(2)->resumes);
  EXPECT_TRUE(two.destination(2)->overwrites);
}

}  // namespace
