/*
 * Reads the technician page's reports back from the support service and starts headless Chromium
 * on that page. technician_report turns the service's JSON into a TechnicianReport: a missing
 * field becomes zero or empty, and a missing timestamp becomes absent. wait_for_decoded_frame
 * polls technician_report until a frame has been decoded and sampled. The browser's constructor
 * pins the service's server certificate by the hash of its public key.
 */
#include "tests/support/technician_browser.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <array>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "tests/support/eventually.h"

namespace lintova::test {
namespace {

// Deleters for unique_ptr, so the file and the certificate are released on every throw path in
// public_key_pin.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
struct X509Deleter {
    void operator()(X509* certificate) const { X509_free(certificate); }
};

// Base64 of the SHA-256 of the certificate's public key: Chromium then trusts this one
// server certificate and nothing else that the local CA does not vouch for.
std::string public_key_pin(const std::filesystem::path& certificate_file) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(certificate_file.c_str(), "r"));
    if (!file) throw std::runtime_error("cannot open " + certificate_file.string());
    std::unique_ptr<X509, X509Deleter> certificate(
        PEM_read_X509(file.get(), nullptr, nullptr, nullptr));
    if (!certificate) throw std::runtime_error("no certificate in " + certificate_file.string());
    // Given a null pointer, i2d allocates the DER buffer itself; it is freed with OPENSSL_free
    // once it has been hashed.
    unsigned char* der = nullptr;
    const int length = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(certificate.get()), &der);
    if (length <= 0) throw std::runtime_error("cannot encode the server's public key");
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    SHA256(der, static_cast<std::size_t>(length), digest.data());
    OPENSSL_free(der);
    // Base64 of n bytes takes 4*ceil(n/3) characters: for the 32-byte digest that is 4*11 = 44,
    // plus one for the NUL that EVP_EncodeBlock writes.
    std::array<unsigned char, 4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1> text{};
    EVP_EncodeBlock(text.data(), digest.data(), SHA256_DIGEST_LENGTH);
    return reinterpret_cast<const char*>(text.data());
}

// A number field as a double, or nothing when the field is absent or not a number, so a missing
// timestamp is not mistaken for zero.
std::optional<double> number_at(const json::Value& report, const char* key) {
    const auto found = report.find(key);
    if (found == report.end() || !found->is_number()) return std::nullopt;
    return found->get<double>();
}

}  // namespace

TechnicianReport technician_report(SupportService& service, const std::string& remote_id) {
    const json::Value report = service.technician_report(remote_id);
    TechnicianReport read{
        .status = report.value("status", ""),
        .frames_decoded = report.value("frames_decoded", std::int64_t{0}),
        .width = report.value("width", 0),
        .height = report.value("height", 0),
        .pixel = std::nullopt,
        .first_frame_at = number_at(report, "first_frame_at"),
        .native_answer_fetched_at = number_at(report, "native_answer_fetched_at"),
    };
    // The pixel is taken only from an array of exactly three entries; otherwise read.pixel stays
    // empty, which wait_for_decoded_frame treats as not yet sampled.
    const auto pixel = report.find("pixel");
    if (pixel != report.end() && pixel->is_array() && pixel->size() == 3) {
        read.pixel = Rgb{(*pixel)[0].get<std::uint8_t>(), (*pixel)[1].get<std::uint8_t>(),
                         (*pixel)[2].get<std::uint8_t>()};
    }
    return read;
}

std::expected<TechnicianReport, TechnicianReport> wait_for_decoded_frame(
    SupportService& service, const std::string& remote_id, std::chrono::milliseconds limit) {
    TechnicianReport last;
    const bool decoded = eventually(limit, [&] {
        last = technician_report(service, remote_id);
        // A frame counts only with frames decoded, a sampled pixel and a non-zero width. The
        // latest report stays in last, so a timeout still returns what was seen.
        return last.frames_decoded > 0 && last.pixel.has_value() && last.width > 0;
    });
    if (!decoded) return std::unexpected(last);
    return last;
}

// Chromium starts with these flags when the object is built. The pin is computed first and throws
// if the certificate file cannot be read, and then no browser is started.
TechnicianBrowser::TechnicianBrowser(const std::string& remote_id)
    : chromium_({"--ignore-certificate-errors-spki-list=" +
                     public_key_pin(SupportService::server_certificate_file()),
                 // Host candidates as addresses: the agent cannot resolve mDNS names.
                 "--disable-features=WebRtcHideLocalIpsWithMdns",
                 "--autoplay-policy=no-user-gesture-required", "--window-size=1400,1000",
                 "https://localhost/technician/" + remote_id + "/view"}) {}

}  // namespace lintova::test
