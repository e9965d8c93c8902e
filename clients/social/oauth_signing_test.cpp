/*
 * Checks the signing texts, the encodings beneath them and OAToken's parsing and storage. The
 * signing tests mostly start from ExampleRequest, change its input or token, and compare the base
 * string, key and header with literal texts. Signatures are also compared with those OpenSSL
 * computes, so the expected values do not rest on the code under test alone. The token tests cover
 * the difference between an unset field and an empty one.
 */
#include "clients/social/oauth_encoding.h"
#include "clients/social/oauth_signing.h"

#include "os/data/TemporaryHome.h"
#include "os/data/UserDefaults.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace {

// OAuth Core 1.0, Appendix A.5: the photo request of the protocol's example.
struct ExampleRequest {
    OAConsumer consumer{"dpf43f3p2l4k3l03", "kd94hf93k423kf44"};
    OAToken token{"nnpp935s01sl7vtp", "pfkkdhi9sl3r4s00"};
    OAHMAC_SHA1SignatureProvider hmac;
    // The input points at the members above, which are therefore declared before it. A copy of the
    // struct would still point into the one it was copied from.
    oauth::SigningInput input{&consumer, &token, "", &hmac, "1191242096", "kllo9940pd9333jh"};
    // These repeat the query of `url`, because signatureBaseString drops the query from the
    // address and signs just the parameters it is given.
    std::vector<OARequestParameter> parameters = oauth::parametersFromFormText("file=vacation.jpg&size=original");
    const char* url = "http://photos.example.net/photos?file=vacation.jpg&size=original";
};

// A reference signature made without the project's own SHA-1 and Base64 code.
std::string opensslHmacBase64(std::string_view text, std::string_view key)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(text.data()),
        text.size(), digest, &length);
    // A 20-byte digest needs 4 * 7 = 28 characters. The extra one takes the terminating zero that
    // EVP_EncodeBlock writes but leaves out of the length it returns, so the resize drops it
    // again.
    std::string encoded(4 * ((length + 2) / 3) + 1, '\0');
    encoded.resize(static_cast<size_t>(
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()), digest, static_cast<int>(length))));
    return encoded;
}

TEST(OAuthSigning, ProtocolExampleGivesItsBaseStringSignatureAndHeader)
{
    ExampleRequest example;
    std::string base = oauth::signatureBaseString("GET", example.url, example.parameters, example.input);
    // In the last part "%3D" is the "=" inside a pair and "%26" the "&" between pairs. The
    // request's own parameters are sorted in among the protocol's: file comes first and size last.
    EXPECT_EQ(base,
        "GET&http%3A%2F%2Fphotos.example.net%2Fphotos&file%3Dvacation.jpg%26oauth_consumer_key%3Ddpf43f3p2l4k3l03%"
        "26oauth_nonce%3Dkllo9940pd9333jh%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D1191242096%"
        "26oauth_token%3Dnnpp935s01sl7vtp%26oauth_version%3D1.0%26size%3Doriginal");
    std::string key = oauth::signingKey(example.input);
    EXPECT_EQ(key, "kd94hf93k423kf44&pfkkdhi9sl3r4s00");
    std::string signature = example.hmac.signClearText(base, key);
    EXPECT_EQ(signature, "tR3+Ty81lMeYAr/Fid0kMTYa/WM=");
    EXPECT_EQ(signature, opensslHmacBase64(base, key));
    // An empty realm is still written out, and the "+", "/" and "=" of the Base64 signature become
    // %2B, %2F and %3D.
    EXPECT_EQ(oauth::authorizationHeader(example.input, signature),
        "OAuth realm=\"\", oauth_consumer_key=\"dpf43f3p2l4k3l03\", oauth_token=\"nnpp935s01sl7vtp\", "
        "oauth_signature_method=\"HMAC-SHA1\", oauth_signature=\"tR3%2BTy81lMeYAr%2FFid0kMTYa%2FWM%3D\", "
        "oauth_timestamp=\"1191242096\", oauth_nonce=\"kllo9940pd9333jh\", oauth_version=\"1.0\"");
}

TEST(OAuthSigning, TokenFieldsOnlyWhenSet)
{
    ExampleRequest example;
    OAToken none; // empty key and secret
    OAToken withPin{"tok", "sec"};
    withPin.setPin("12345");
    example.input.realm = "Photos & more";

    // A token that is present but has an empty key must give the same texts as no token at all.
    example.input.token = &none;
    std::string base = oauth::signatureBaseString("POST", "https://api.example/1/x", {}, example.input);
    EXPECT_EQ(base.find("oauth_token"), std::string::npos);
    EXPECT_EQ(base.find("oauth_verifier"), std::string::npos);
    EXPECT_EQ(oauth::signingKey(example.input), "kd94hf93k423kf44&");
    std::string header = oauth::authorizationHeader(example.input, "s");
    EXPECT_EQ(header,
        "OAuth realm=\"Photos%20%26%20more\", oauth_consumer_key=\"dpf43f3p2l4k3l03\", "
        "oauth_signature_method=\"HMAC-SHA1\", oauth_signature=\"s\", oauth_timestamp=\"1191242096\", "
        "oauth_nonce=\"kllo9940pd9333jh\", oauth_version=\"1.0\"");

    example.input.token = &withPin;
    base = oauth::signatureBaseString("POST", "https://api.example/1/x", {}, example.input);
    // The three names are neighbours once sorted, since "verifier" precedes "version" at their
    // fourth letter.
    EXPECT_NE(base.find("%26oauth_token%3Dtok%26oauth_verifier%3D12345%26oauth_version"), std::string::npos) << base;
    header = oauth::authorizationHeader(example.input, "s");
    EXPECT_NE(header.find("oauth_consumer_key=\"dpf43f3p2l4k3l03\", oauth_token=\"tok\", oauth_signature_method"),
        std::string::npos);
    // The verifier is the last field of the header, although it stands before the version in the
    // sorted base string.
    EXPECT_TRUE(header.ends_with(", oauth_version=\"1.0\", oauth_verifier=\"12345\"")) << header;

    // A verifier is encoded like every other field: it cannot add one.
    withPin.setPin("1\",x=\"");
    // The input still points at withPin, so the new PIN takes effect without setting the token
    // again.
    header = oauth::authorizationHeader(example.input, "s");
    EXPECT_TRUE(header.ends_with(", oauth_verifier=\"1%22%2Cx%3D%22\"")) << header;
}

TEST(OAuthSigning, QueryValuesAreEncodedTwiceInTheBaseString)
{
    ExampleRequest example;
    struct Case {
        const char* query;
        const char* expectedPart;
    };
    // The first two queries must agree: decoding before encoding turns both "a%20b" and "a b" into
    // "a%20b", whose "%" is then escaped to give "a%2520b". In the last one "flag" has no "=", so
    // it is signed as "flag=" with an empty value.
    const Case cases[] = {
        {"q=a%20b", "q%3Da%2520b"},
        {"q=a b", "q%3Da%2520b"},
        {"status=caf%C3%A9%21", "status%3Dcaf%25C3%25A9%2521"},
        {"flag&x=1", "flag%3D%26"},
    };
    for (const Case& c : cases) {
        // The query is passed twice, in the address, where it is cut off, and as parsed
        // parameters, where it is signed.
        std::string base = oauth::signatureBaseString(
            "GET", std::string("http://h.example/p?") + c.query, oauth::parametersFromFormText(c.query), example.input);
        EXPECT_NE(base.find(c.expectedPart), std::string::npos) << c.query << " gave " << base;
    }
}

TEST(OAuthSigning, HmacSignaturesEqualOpenSsl)
{
    OAHMAC_SHA1SignatureProvider hmac;
    // The keys run from two empty secrets, which leave just the "&", to one longer than the
    // 64-byte block, which HMAC replaces by its digest before use.
    const char* secrets[] = {"&", "cs&", "kd94hf93k423kf44&pfkkdhi9sl3r4s00",
        "a-very-long-consumer-secret-that-is-longer-than-one-block-of-sixty-four-bytes&and-token"};
    for (const char* secret : secrets) {
        std::string text = std::string("POST&https%3A%2F%2Fapi.example%2F&x%3D") + secret;
        std::string signature = hmac.signClearText(text, secret);
        // Twenty bytes are six groups of three and a last one of two, which makes 28 characters
        // ending in a single "=".
        EXPECT_EQ(signature.size(), 28u);
        EXPECT_EQ(signature.back(), '=');
        EXPECT_EQ(signature, opensslHmacBase64(text, secret));
    }
}

TEST(OAuthSigning, PlaintextSignsWithTheKeyItself)
{
    OAConsumer consumer{"ck", "c s/ecret"};
    OAToken token{"tk", "t&secret"};
    OAPlaintextSignatureProvider plaintext;
    oauth::SigningInput input{&consumer, &token, "", &plaintext, "1", "n"};
    std::string key = oauth::signingKey(input);
    // The "&" inside the token secret is escaped to %26, so the one bare "&" is the separator
    // between the two secrets.
    EXPECT_EQ(key, "c%20s%2Fecret&t%26secret");
    // The text to be signed has no influence on a PLAINTEXT signature.
    EXPECT_EQ(plaintext.signClearText("anything", key), key);
    // The header carries the signature encoded once more, as it stands, so
    // that the server reads back the key with its own escapes.
    EXPECT_NE(oauth::authorizationHeader(input, key)
                  .find("oauth_signature_method=\"PLAINTEXT\", "
                        "oauth_signature=\"c%2520s%252Fecret%26t%2526secret\""),
        std::string::npos);
}

TEST(OAuthEncoding, Encodings)
{
    struct Case {
        std::string text;
        std::string full;   // URLEncodedString
        std::string string; // stringURLEncodedString
        std::string light;  // OARequestParameter value
    };
    // The third row separates the encoders: URLEncodedString decodes "%20" first and gives it back
    // once encoded, while the other two escape its "%". The fourth shows the parameter encoding
    // leaving reserved characters alone except "#", "[" and "]".
    const Case cases[] = {
        {"aZ09-._~", "aZ09-._~", "aZ09-._~", "aZ09-._~"},
        {"a b", "a%20b", "a%20b", "a%20b"},
        {"a%20b", "a%20b", "a%2520b", "a%2520b"},
        {"!*'();:@&=+$,/?#[]", "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%23%5B%5D",
            "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%23%5B%5D", "!*'();:@&=+$,/?%23%5B%5D"},
        {"caf\xc3\xa9", "caf%C3%A9", "caf%C3%A9", "caf%C3%A9"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(oauth::URLEncodedString(c.text), c.full) << c.text;
        EXPECT_EQ(oauth::stringURLEncodedString(c.text), c.string) << c.text;
        EXPECT_EQ(OARequestParameter("n", c.text).URLEncodedValue(), c.light) << c.text;
    }
    // "%zz" is no valid escape and stays as it stands.
    EXPECT_EQ(oauth::URLDecodedString("caf%C3%A9%20%zz"), "caf\xc3\xa9 %zz");
    EXPECT_EQ(oauth::URLStringWithoutQuery("http://h/p?a=1?b"), "http://h/p");
    EXPECT_EQ(OARequestParameter("a b", "c&d").URLEncodedNameValuePair(), "a%20b=c&d");
    EXPECT_EQ(oauth::formTextFromParameters({{"a", "1 2"}, {"b", "%"}}), "a=1%202&b=%25");
}

TEST(OAToken, FromResponseBody)
{
    OAToken token = OAToken::fromHTTPResponseBody(
        "oauth_token=ab%2Bc&oauth_token_secret=s3cr&screen_name=ann&oauth_verifier=98765");
    // The token's key keeps the escapes of the response body: "%2B" is not turned into "+".
    // Unknown fields such as screen_name are passed over.
    EXPECT_EQ(token.key(), "ab%2Bc");
    EXPECT_EQ(token.secret(), "s3cr");
    EXPECT_EQ(token.pin(), "98765");

    // The doubled "&" yields an empty piece, which is skipped. A secret without "=" is set but
    // empty, whereas the verifier, which does not occur, stays unset.
    OAToken partial = OAToken::fromHTTPResponseBody("oauth_token=k&&oauth_token_secret");
    EXPECT_EQ(partial.key(), "k");
    EXPECT_EQ(partial.secret(), "");
    EXPECT_FALSE(partial.pin());
    EXPECT_FALSE(OAToken::fromHTTPResponseBody("").key());

    OAToken plain;
    // A default token has an empty key, unlike one parsed from an empty body, whose key is unset.
    EXPECT_EQ(plain.key(), "");
    EXPECT_EQ(plain.secret(), "");
    EXPECT_FALSE(plain.pin());
}

TEST(OAToken, StoredInUserDefaults)
{
    os::TemporaryHome home;
    EXPECT_FALSE(OAToken::fromUserDefaults("Microblog", "Snap"));
    EXPECT_EQ(OAToken("key1", "secret1").storeInUserDefaults("Microblog", "Snap"), 0);
    // The second argument comes before the first in the stored name.
    EXPECT_EQ(os::UserDefaults::standard().string("OAUTH_Snap_Microblog_KEY"), "key1");

    // With the standard defaults reset, the token has to be found again from what was stored.
    os::UserDefaults::resetStandard();
    std::optional<OAToken> token = OAToken::fromUserDefaults("Microblog", "Snap");
    ASSERT_TRUE(token);
    EXPECT_EQ(token->key(), "key1");
    EXPECT_EQ(token->secret(), "secret1");

    os::UserDefaults::standard().remove("OAUTH_Snap_Microblog_SECRET");
    // Half a token counts as none: with the secret gone, the key that is still stored is not
    // enough.
    EXPECT_FALSE(OAToken::fromUserDefaults("Microblog", "Snap"));
}

}
