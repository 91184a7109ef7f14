// Made by tests/signing/make-fixtures.sh with openssl; do not edit.
#pragma once

namespace fixture {

constexpr char kList[] =
    "app.exe,5,5d41402abc4b2a76b9719d911017c592|\xd6\xd0\xce\xc4"
    ".txt,3,acbd18db4cc2f85cedef654fccc4a4d8";
constexpr char kNoMd5List[] =
    "app.exe,5,5d41402abc4b2a76b9719d911017c592|\xd6\xd0\xce\xc4"
    ".txt,3,";
constexpr char kLoad[] = "app.exe";
constexpr char kSignByA[] =
    "5202987dc61ff83d07ae80c1815fb27e12495e4624821fd52264b19c6f50bae6981c522ed9f21d16cceb77a06d45d3"
    "dd064ad1c82f1a03e451586b40ad889394";
constexpr char kSignByA2[] =
    "5d08dd8187c222b49dae9ea28a6f2e487bd13d313678122e3e93a29a4371f91bce0421d21d6a2c11ecf2923e6ec735"
    "addc69c0ab1937340680776aee68fd888e";
constexpr char kSignByB[] =
    "482811d1940466c8a9ad22c7306516e23be048dc2767f98cc0f16fb77d5a32fb7d693ee043f5c44980eaf77382ac60"
    "3904c9b0b7968c8c5f243ff1e26642aed7";
constexpr char kNoMd5SignByA[] =
    "71933c6fe36be563bf55e3ad358d44d7a3ef1b65180f568850f66e95ac7b1bf123e78de4bf15cf93ba0e437bdc980a"
    "16ac89d7c8842a3f04ec38d33052fc9625";

}  // namespace fixture
