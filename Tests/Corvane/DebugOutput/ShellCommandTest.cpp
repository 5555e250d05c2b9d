#include "Corvane/DebugOutput/ShellCommand.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "Corvane/Corvane.hpp"
#include "CorvaneTesting/ServerTest.hpp"
#include "Platform/Foundation/FileManager.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

namespace corvane {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A request with nothing that the composition adds.
URLRequest bare(const URL& url, const std::string& method = "GET") {
  URLRequest request(url);
  request.httpMethod = method;
  request.allHTTPHeaderFields = {{"Accept", "*/*"}, {"User-Agent", "T"}};
  return request;
}

std::string commandFor(const URLRequest& request, const ShellCommandOptions& options = {}) {
  return detail::shellCommand(request, options).text;
}

TEST(ShellCommandTest, quotesEveryWord) {
  EXPECT_EQ(commandFor(bare("https://example.com/x")),
            "curl -H 'Accept: */*' -H 'User-Agent: T' 'https://example.com/x'");
}

TEST(ShellCommandTest, namesTheMethodOnlyWhereItIsNotImplied) {
  URLRequest post = bare("https://example.com", "POST");
  post.httpBody = Data("x");

  EXPECT_THAT(commandFor(bare("https://example.com", "DELETE")), HasSubstr("curl -X 'DELETE' "));
  EXPECT_THAT(commandFor(bare("https://example.com", "HEAD")), HasSubstr("curl --head "));
  EXPECT_THAT(commandFor(post), Not(HasSubstr("-X")));
}

TEST(ShellCommandTest, announcesThatAPostHasNoBody) {
  EXPECT_THAT(commandFor(bare("https://example.com", "POST")),
              HasSubstr(" -H 'Content-Type:' -H 'Expect:' --data-binary ''"));
  EXPECT_THAT(commandFor(bare("https://example.com", "PUT")), HasSubstr("curl -X 'PUT' "));
  EXPECT_THAT(commandFor(bare("https://example.com", "DELETE")), Not(HasSubstr("--data")));
}

TEST(ShellCommandTest, writesTheBodyOnTheCommandLine) {
  URLRequest request = bare("https://example.com", "POST");
  request.httpBody = Data("it's\n\"$HOME\"");

  const ShellCommand command = detail::shellCommand(request, {});

  EXPECT_THAT(command.text, HasSubstr(" --data-binary 'it'\\''s\n\"$HOME\"' 'https://example.com'"));
  EXPECT_FALSE(command.bodyFile);
}

TEST(ShellCommandTest, refersToAFileForALargeOrBinaryBody) {
  for (const Data& body :
       {Data(std::string(8 * 1024 + 1, 'x')), Data("\xFF"), Data(std::string_view("\0", 1)), Data("\t")}) {
    URLRequest request = bare("https://example.com", "POST");
    request.httpBody = body;

    const ShellCommand command = detail::shellCommand(request, {.bodyFile = "my body.bin"});

    EXPECT_THAT(command.text, HasSubstr(" --data-binary '@my body.bin' "));
    EXPECT_EQ(command.bodyFile, "my body.bin");
    EXPECT_EQ(command.body, body);
  }
}

TEST(ShellCommandTest, keeps8KiBOfTextOnTheCommandLine) {
  URLRequest request = bare("https://example.com", "POST");
  request.httpBody = Data(std::string(8 * 1024, 'x'));

  EXPECT_FALSE(detail::shellCommand(request, {}).bodyFile);
}

TEST(ShellCommandTest, hidesSecretsOnRequest) {
  URLRequest request = bare("https://ada:p%40ss@example.com/x");
  request.allHTTPHeaderFields.set("authorization", "Bearer s3cret");
  request.allHTTPHeaderFields.set("Cookie", "id=s3cret");
  request.allHTTPHeaderFields.set("Proxy-Authorization", "Basic s3cret");

  const std::string hidden = commandFor(request, {.hidesSecrets = true});

  EXPECT_THAT(hidden, Not(HasSubstr("s3cret")));
  EXPECT_THAT(hidden, HasSubstr("-H 'authorization: '\"$AUTHORIZATION\""));
  EXPECT_THAT(hidden, HasSubstr("-H 'Cookie: '\"$COOKIE\""));
  EXPECT_THAT(hidden, HasSubstr("-H 'Proxy-Authorization: '\"$PROXY_AUTHORIZATION\""));
  EXPECT_THAT(hidden, HasSubstr("'https://ada:'\"$URL_PASSWORD\"'@example.com/x'"));
  EXPECT_THAT(commandFor(request), HasSubstr("s3cret"));
  EXPECT_THAT(commandFor(request), HasSubstr("'https://ada:p%40ss@example.com/x'"));
}

TEST(ShellCommandTest, writesAnEmptyHeaderWithASemicolon) {
  URLRequest request = bare("https://example.com");
  request.allHTTPHeaderFields.set("X-Empty", "");

  EXPECT_THAT(commandFor(request), HasSubstr(" -H 'X-Empty;'"));
}

TEST(ShellCommandTest, takesAwayTheFieldsThatCurlWouldAdd) {
  URLRequest request("https://example.com");
  request.httpMethod = "POST";
  request.httpBody = Data("x");

  EXPECT_EQ(
      commandFor(request),
      "curl -H 'User-Agent:' -H 'Accept:' -H 'Content-Type:' -H 'Expect:' --data-binary 'x' 'https://example.com'");
}

TEST(ShellCommandTest, leavesTheTimeoutOut) {
  URLRequest request = bare("https://example.com");
  request.timeoutInterval = 3;

  EXPECT_THAT(commandFor(request), Not(HasSubstr("time")));
}

TEST(ShellCommandTest, refusesWhatWouldNotBeSent) {
  URLRequest request = bare("https://example.com");
  request.allHTTPHeaderFields.set("X-Bad", "a\r\nInjected: 1");

  try {
    commandFor(request);
    FAIL() << "no error";
  } catch (const Error& error) {
    EXPECT_EQ(error.domain(), platform::NSURLErrorDomain);
    EXPECT_THAT(error.message(), HasSubstr("X-Bad"));
  }
}

TEST(ShellCommandTest, refusesARequestThatASendRefuses) {
  const std::vector<DataRequest> refused{DataRequest("ftp://host/path", HTTPMethod("GET")),
                                         DataRequest("http://host/path", HTTPMethod("HEAD"), "body"),
                                         DataRequest("http://host/path", HTTPMethod("NO TOKEN"))};

  for (const auto& request : refused) {
    const auto sent = request.send().result();
    ASSERT_TRUE(sent.error()) << request.urlString();
    try {
      request.shellCommand();
      ADD_FAILURE() << "no error";
    } catch (const Error& error) {
      EXPECT_EQ(error.domain(), platform::NSURLErrorDomain) << error.message();
    }
  }
}

TEST(ShellCommandTest, refersToTheFileOfAnUploadWithoutReadingIt) {
  const FileUploadRequest request("http://host/path", URL::file("/missing/it's.csv"));

  const ShellCommand command = request.shellCommand({.bodyFile = "elsewhere"});

  EXPECT_THAT(command.text, HasSubstr(" -X 'POST'"));
  EXPECT_THAT(command.text, HasSubstr(R"( --upload-file '/missing/it'\''s.csv' 'http://host/path')"));
  EXPECT_THAT(command.text, HasSubstr(" -H 'Content-Type: text/csv'"));
  EXPECT_EQ(command.bodyFile, std::nullopt);
  EXPECT_EQ(command.body, Data());
}

TEST(ShellCommandTest, refusesToUploadWhatIsNoFile) {
  try {
    FileUploadRequest("http://host/path", "http://host/file").shellCommand();
    FAIL() << "no error";
  } catch (const Error& error) {
    EXPECT_EQ(error.code(), platform::URLErrorCode::unsupportedURL);
    EXPECT_THAT(error.message(), HasSubstr("http://host/file"));
  }
}

/// Runs command lines with the shell and the real client against the test server.
class ShellCommandRunTest : public corvane::testkit::ServerTest {
 protected:
  template <class Request>
  corvane::testkit::ReceivedRequest run(const Request& request, ShellCommandOptions options = {}) {
    options.bodyFile = directory_.path().string() + "/the body's file";
    const ShellCommand command = request.shellCommand(options);
    if (command.bodyFile) platform::FileManager::write(command.body, *command.bodyFile);
    server.enqueue(testkit::MockResponse(200));
    const int status = std::system((command.text + " --silent --show-error --max-time 10 --noproxy '*'").c_str());
    EXPECT_EQ(WEXITSTATUS(status), 0) << command.text;
    return server.takeRequest();
  }

  testkit::TemporaryDirectory directory_;
};

void expectHeadersOf(const URLRequest& request, const testkit::ReceivedRequest& received) {
  for (const auto& [name, value] : request.allHTTPHeaderFields) EXPECT_EQ(received.header(name), value) << name;
}

TEST_F(ShellCommandRunTest, sendsTheSameGet) {
  const DataGetRequest request(server.url("/a'b/x"), {{"X-Quote", "it's $HOME \"`\\"}, {"X-Empty", ""}},
                               {{"q", "1&2 [a]{b}"}, {"r", "é"}});

  const auto received = run(request);

  EXPECT_EQ(received.method, "GET");
  EXPECT_EQ(server.url(received.target), request.createURL().absoluteString());
  expectHeadersOf(request.urlRequest(), received);
}

TEST_F(ShellCommandRunTest, sendsTheSameBody) {
  const std::string bodies[] = {
      "a=1", "", "@not-a-file", "it's\n$HOME \\ \"", std::string(20'000, 'x'), std::string("\0\xFF\r\n", 4)};
  for (const std::string& body : bodies) {
    const DataPutRequest request(server.url("/put"), Data(body), {{"X-A", "1"}});

    const auto received = run(request);

    EXPECT_EQ(received.method, "PUT");
    EXPECT_EQ(received.body, body);
    EXPECT_EQ(received.headerValues("Content-Type"), std::vector<std::string>{"application/octet-stream"});
    expectHeadersOf(request.urlRequest(), received);
  }
}

TEST_F(ShellCommandRunTest, uploadsTheSameFile) {
  const std::string content("\0\xFF\r\n", 4);
  const std::string file = directory_.write("it's [1-3]{a}.csv", content);
  for (const char* target : {"/put", "/folder/", "", "/put?q=a/", "/a/../b"}) {
    for (const HTTPMethod& method : {HTTPMethod::post, HTTPMethod::put, HTTPMethod::patch}) {
      const FileUploadRequest request(server.url(target), URL::file(file), {.method = method});

      const auto received = run(request);

      EXPECT_EQ(received.method, method.rawValue) << target;
      EXPECT_EQ(received.target, *target == '\0' ? "/" : target);
      EXPECT_EQ(received.body, content) << target;
      EXPECT_EQ(received.headerValues("Content-Type"), std::vector<std::string>{"text/csv"});
      EXPECT_FALSE(received.hasHeader("Expect")) << target;
      expectHeadersOf(request.urlRequest(), received);
    }
  }
}

TEST_F(ShellCommandRunTest, uploadsAnEmptyFile) {
  const FileUploadRequest request(server.url("/put"), URL::file(directory_.write("empty", "")));

  const auto received = run(request);

  EXPECT_EQ(received.bodySize, 0U);
  EXPECT_EQ(received.header("Content-Length"), "0");
}

TEST_F(ShellCommandRunTest, sendsTheSameForm) {
  const MultipartUploadRequest request(
      server.url("/form"), {{"title", "it's"}, {"photo", URL::file(directory_.write("photo.png", "\x89PNG"))}});

  const auto received = run(request);

  EXPECT_EQ(Data(received.body), *request.urlRequest().httpBody);
  expectHeadersOf(request.urlRequest(), received);
}

TEST_F(ShellCommandRunTest, fillsSecretsInFromTheEnvironment) {
  const DataGetRequest request(server.url("/"), {{"Authorization", "Bearer a b'c"}});
  ::setenv("AUTHORIZATION", "Bearer a b'c", 1);

  const auto received = run(request, {.hidesSecrets = true});

  EXPECT_EQ(received.header("Authorization"), "Bearer a b'c");
  ::unsetenv("AUTHORIZATION");
}

TEST_F(ShellCommandRunTest, keepsDotSegments) {
  const auto received = run(DataGetRequest(server.url("/a/../b?x=1")));

  EXPECT_EQ(received.target, "/a/../b?x=1");
}

}  // namespace
}  // namespace corvane
