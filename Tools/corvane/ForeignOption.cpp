#include "ForeignOption.hpp"

namespace {

struct Advice {
  std::string_view shortName;
  std::string_view longName;
  const char* sentence;
};

constexpr Advice advices[] = {
    {"-X", "--request", "the method stands before the URL, as in 'corvane PUT URL'"},
    {"-k", "--insecure", "servers are always verified; --trust FILE trusts a certificate of your own"},
    {"", "--cacert", "--trust FILE trusts a certificate of your own, in DER"},
    {"-E", "--cert", "this tool has no client certificates; the library has"},
    {"-L", "--location", "redirects are followed unless --follow says otherwise"},
    {"", "--max-redirs", "--follow N follows at most so many redirects"},
    {"", "--max-time", "--timeout SECONDS fails without progress, --cancel-after SECONDS in any case"},
    {"", "--connect-timeout", "--timeout SECONDS fails without progress"},
    {"-O", "--remote-name", "--download saves the body under the name that the server suggests"},
    {"-C", "--continue-at", "--continue goes on with what an earlier --output left"},
    {"-v", "", "--verbosity verbose logs, --include prints the head of the response"},
    {"-f", "--fail", "a status that is no success is always a failure; --accept-status NUMBER allows it"},
    {"-U", "--proxy-user", "the URL of --proxy has them: http://NAME:PASSWORD@HOST:PORT"},
    {"", "--proxy-digest", "--proxy-auth digest"},
    {"", "--noproxy", "--no-proxy HOST goes there without the proxy"},
    {"-A", "--user-agent", "--header 'User-Agent: NAME' sets it"},
    {"-e", "--referer", "--header 'Referer: URL' sets it"},
    {"", "--data-raw", "--data TEXT sends it as it is"},
    {"", "--data-binary", "--data TEXT sends it as it is, --body-file FILE a file"},
    {"-G", "--get", "--query NAME=VALUE adds to the URL's query"},
};

}  // namespace

std::string adviceAboutForeignOption(std::string_view name) {
  for (const Advice& advice : advices) {
    if (!name.empty() && (name == advice.shortName || name == advice.longName)) return advice.sentence;
  }
  return {};
}
