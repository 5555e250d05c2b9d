// Requests to one service through a proxy.
//
//   example_Proxy https://example.com/ http://user:secret@proxy.example:3128

#include <Corvane/Corvane.hpp>
#include <cstdio>

using namespace corvane;

struct GetReport : DataGetRequestable<GetReport> {
  URL url;
  std::optional<std::string> sessionConfigurationIdentifier = "reports";
  HTTPHeaders sharedHeaders() const { return {}; }
};

void useProxy(const char* proxy) {
  HTTPClientConfiguration reports;
  reports.connections.proxy = ProxyConfiguration::fromText(proxy);
  reports.connections.proxy.exceptions = {"intranet.example", "10.0.0.0/8", "fd00::/8"};
  HTTPClientConfiguration::set("reports", reports);
}

int main(int argc, char** argv) try {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s URL PROXY\n", argv[0]);
    return 2;
  }
  useProxy(argv[2]);
  std::printf("%s\n", GetReport{.url = argv[1]}.send().get().body.text().c_str());
} catch (const Error& error) {
  std::fprintf(stderr, "%s\n", error.message().c_str());
  return 1;
}
