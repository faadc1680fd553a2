// Runs our primitives on what standard input asks, one request a line, in
// hex ("-" for no bytes), so that a test in another language can hold them
// against an independent implementation:
//   seal KEY NONCE AAD PLAIN        -> CIPHER TAG
//   open KEY NONCE AAD CIPHER TAG   -> PLAIN, or "refused"
//   scrypt PASSWORD SALT N R P LEN  -> KEY
//   hkdf SECRET SALT INFO LEN       -> KEY
// Built twice: over OpenSSL (the Linux programs' primitives) and over the
// compact ones (the stubs' and the Windows programs').

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/Crypto.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes fromHex(const std::string& text)
{
    Bytes bytes;
    if (text == "-")
        return bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string toHex(const uint8_t* bytes, size_t length)
{
    static const char Digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        text += Digits[bytes[i] >> 4];
        text += Digits[bytes[i] & 15];
    }
    return text.empty() ? "-" : text;
}

}  // namespace

int main()
{
    namespace crypto = farrowdeck::crypto;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream fields(line);
        std::string request;
        fields >> request;
        if (request == "seal" || request == "open") {
            std::string key, nonce, aad, data, tag;
            fields >> key >> nonce >> aad >> data;
            const Bytes k = fromHex(key), n = fromHex(nonce), a = fromHex(aad);
            Bytes d = fromHex(data);
            if (request == "seal") {
                uint8_t t[crypto::TagLength];
                crypto::seal(k.data(), n.data(), a.data(), a.size(), d.data(), d.size(), d.data(), t);
                std::cout << toHex(d.data(), d.size()) << ' ' << toHex(t, sizeof t) << '\n';
            } else {
                fields >> tag;
                const Bytes t = fromHex(tag);
                if (crypto::open(k.data(), n.data(), a.data(), a.size(), d.data(), d.size(), d.data(), t.data()))
                    std::cout << toHex(d.data(), d.size()) << '\n';
                else
                    std::cout << "refused\n";
            }
        } else if (request == "scrypt") {
            std::string password, salt;
            uint64_t n = 0;
            uint32_t r = 0, p = 0;
            size_t length = 0;
            fields >> password >> salt >> n >> r >> p >> length;
            const Bytes pw = fromHex(password), s = fromHex(salt);
            Bytes out(length);
            if (crypto::scrypt(pw.data(), pw.size(), s.data(), s.size(), n, r, p, out.data(), out.size()) !=
                crypto::KdfResult::Ok)
                std::cout << "refused\n";
            else
                std::cout << toHex(out.data(), out.size()) << '\n';
        } else if (request == "hkdf") {
            std::string secret, salt, info;
            size_t length = 0;
            fields >> secret >> salt >> info >> length;
            const Bytes sec = fromHex(secret), s = fromHex(salt), i = fromHex(info);
            Bytes out(length);
            crypto::hkdf(sec.data(), sec.size(), s.data(), s.size(), i.data(), i.size(), out.data(), out.size());
            std::cout << toHex(out.data(), out.size()) << '\n';
        } else {
            std::cerr << "unknown request: " << request << '\n';
            return 2;
        }
        std::cout.flush();
    }
    return 0;
}
