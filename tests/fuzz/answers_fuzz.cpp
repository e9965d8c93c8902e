// Any bytes as a service's answer: the offer network's XML answer announces
// at most success and failure, and the analytics answer's ad blocks are
// walked without reading outside the body, whatever the parsers answer.
// The first byte chooses the reader.
#include "clients/ads/OfferNetConnect.h"
#include "clients/analytics/TallyReportSender.h"
#include "clients/analytics/TallySession.h"

#include <cstdio>
#include <cstdlib>

namespace {

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "answers_fuzz: %s\n", what);
        std::abort();
    }
}

// Consumes as many bytes as the byte after the tag says (possibly more than
// there are), after checking that it was given a place inside the body.
class BlockParser : public TallyAdParser {
public:
    BlockParser(const uint8_t* begin, const uint8_t* end)
        : m_begin(begin)
        , m_end(end)
    {
    }
    const uint8_t* parseData(const uint8_t* bytes, int64_t length) override
    {
        check(
            bytes >= m_begin && bytes <= m_end && length == m_end - bytes, "a parser was given bytes outside the body");
        if (++m_calls > 100000)
            check(false, "the walk does not end");
        int64_t consumed = length > 2 ? bytes[2] % 24 : 0;
        return bytes + consumed;
    }

private:
    const uint8_t* m_begin;
    const uint8_t* m_end;
    int m_calls = 0;
};

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    std::span<const uint8_t> body(data + 1, size - 1);
    if (data[0] % 2 == 0) {
        for (std::string_view name : OfferNetConnect::notificationsForAnswer(body)) {
            check(name == OfferNetConnect::ConnectSuccessNotification ||
                    name == OfferNetConnect::ConnectFailedNotification,
                "an answer announced something else");
        }
        return 0;
    }
    os::Bytes copy(body.begin(), body.end());
    BlockParser parser(copy.data(), copy.data() + copy.size());
    TallyReportSender::setAppCircleAdParser(&parser);
    TallyReportSender::setAppSpotAdParser(&parser);
    TallyAdKinds kinds{.appCircle = bool(data[0] & 2),
        .video = bool(data[0] & 4),
        .appSpot = bool(data[0] & 8),
        .reengage = bool(data[0] & 16)};
    TallyReportSender::parseAdBlocks(copy, kinds);
    TallyReportSender::setAppCircleAdParser(nullptr);
    TallyReportSender::setAppSpotAdParser(nullptr);
    return 0;
}
