// Reading the RSA key out of a PEM-encoded X.509 SubjectPublicKeyInfo.
#pragma once

#include <string_view>
#include <vector>

// The PKCS#1 RSAPublicKey inside the SubjectPublicKeyInfo that pem holds. The algorithm
// identifier is not looked at. False, with rsaPublicKey empty, for a body that is not strict
// base64 or a DER structure that is cut short, overlong or not of that shape.
[[nodiscard]] bool rsaPublicKeyFromPem(std::string_view pem,
                                       std::vector<unsigned char> &rsaPublicKey);
