// AES-128 by the table method. The tables are computed from GF(2^8) arithmetic (exp/log of the
// generator 3) on first use rather than stored. Decryption uses the equivalent inverse cipher:
// round keys 1..9 go through InvMixColumns once at set-up, and each round is then four table
// lookups per column.
#include "crypt/aes.h"

#include <cstring>

#include "crypt/aes_paths.h"
#include "crypt/cpu_features.h"
#include "crypt/secure_wipe.h"

namespace {

// Doubled exponent table: entries i and i + 255 both hold 3^i, so Multiply can add two logs of up
// to 254 each (sum at most 508) without reducing modulo 255.
uint8_t expTable[510];
// Discrete log to base 3; entry 0 is never set and stays 0, so each reader here tests for a zero
// byte before using it.
uint8_t logTable[256];
// Successive powers of x for the key schedule; ExpandKey reads entries 0 to 9 only.
uint8_t rcon[30];
uint8_t sbox[256];
uint8_t inverseSbox[256];
uint32_t decryptTables[4][256];  // T5..T8 by state byte
// The same words as decryptTables, but indexed by the byte before the inverse S-box, so each entry
// is InvMixColumns of one byte; AesInit applies them to round keys.
uint32_t mixTables[4][256];      // U1..U4 by round-key byte
// Each entry is the S-box output times the MixColumns column (2, 1, 1, 3), rotated to the table's
// row.
uint32_t encryptTables[4][256];  // forward rounds, for the writer

// Product a·3^logK in GF(2^8); with logK the log of a constant k this is a·k, e.g. logK = 1 gives
// 3a.
inline uint8_t Multiply(uint8_t a, int logK) {
  return a == 0 ? 0 : expTable[logTable[a] + logK];
}

// Puts b0 in the low byte, so byte 0 of a word is row 0 of a state column; B0..B3 below take the
// bytes back out.
inline uint32_t Word(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  return uint32_t(b0) | uint32_t(b1) << 8 | uint32_t(b2) << 16 | uint32_t(b3) << 24;
}

inline uint32_t LoadLe32(const uint8_t* p) { return Word(p[0], p[1], p[2], p[3]); }

inline void StoreLe32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

// Order matters: both S-boxes need exp/log, and the round tables need both S-boxes.
void BuildTables() {
  uint32_t w = 1;
  for (int i = 0; i < 255; i++) {
    expTable[i] = expTable[i + 255] = uint8_t(w);
    logTable[w] = uint8_t(i);
    // Multiplies w by 3 as w ^ 2w, with 0x11B folding the ninth bit back when w's top bit was set;
    // from 1 this gives 1, 3, 5, 15 and so on.
    w ^= (w << 1) ^ ((w & 0x80) ? 0x11B : 0);
  }
  uint32_t r = 1;
  for (int k = 0; k < 30; k++) {
    rcon[k] = uint8_t(r);
    // Doubles r in the field, so rcon[k] holds x^k.
    r = (r << 1) ^ ((r & 0x80) ? 0x11B : 0);
  }
  // Logs to base 3 of the MixColumns and InvMixColumns coefficients named by each constant, so
  // Multiply(c, logE) yields 0x0E·c.
  const int log2 = 25, log3 = 1, log9 = 199, logB = 104, logD = 238, logE = 223;
  for (int j = 0; j < 256; j++) {
    // Field inverse as 3^(255 - log j); for j = 1 the index is 255, which the doubled table
    // covers, and 0 maps to 0.
    uint32_t e = j ? expTable[255 - logTable[j]] : 0;
    uint32_t f = e ^ (e << 1) ^ (e << 2) ^ (e << 3) ^ (e << 4);
    // Folding bits 8..11 back onto 0..3 turns the shifts into rotations of e by 0 to 4, the S-box
    // affine map, before its constant. For j = 0 this leaves 0x63, so sbox[0] is nonzero once
    // built.
    sbox[j] = uint8_t(((f ^ (f >> 8)) & 0xFF) ^ 0x63);
    // Inverse affine map as rotations by 1, 3 and 6 plus its constant; the field inverse of the
    // result follows.
    uint32_t m = (uint32_t(j) << 1) ^ (uint32_t(j) << 3) ^ (uint32_t(j) << 6);
    uint32_t g = ((m ^ (m >> 8)) & 0xFF) ^ 0x05;
    inverseSbox[j] = g ? expTable[255 - logTable[g]] : 0;
  }
  for (int j = 0; j < 256; j++) {
    uint8_t c = inverseSbox[j];
    uint8_t e = Multiply(c, logE), n = Multiply(c, log9), d = Multiply(c, logD),
            b = Multiply(c, logB);
    decryptTables[0][j] = Word(e, n, d, b);
    decryptTables[1][j] = Word(b, e, n, d);
    decryptTables[2][j] = Word(d, b, e, n);
    decryptTables[3][j] = Word(n, d, b, e);
    // inverseSbox is a permutation, so as j covers 0..255 so does c, and each mixTables entry is
    // written once.
    mixTables[0][c] = decryptTables[0][j];
    mixTables[1][c] = decryptTables[1][j];
    mixTables[2][c] = decryptTables[2][j];
    mixTables[3][c] = decryptTables[3][j];

    uint8_t s = sbox[j];
    uint8_t s2 = Multiply(s, log2), s3 = Multiply(s, log3);
    encryptTables[0][j] = Word(s2, s, s, s3);
    encryptTables[1][j] = Word(s3, s2, s, s);
    encryptTables[2][j] = Word(s, s3, s2, s);
    encryptTables[3][j] = Word(s, s, s3, s2);
  }
}

// Standard AES-128 key schedule into 11 round keys of 16 bytes.
void ExpandKey(const uint8_t key[16], uint8_t roundKeys[11][16]) {
  // Treats the 11 round keys as 44 consecutive 4-byte words; the first four are the key itself.
  uint8_t* w = &roundKeys[0][0];
  memcpy(w, key, 16);
  for (int i = 4; i < 44; i++) {
    uint8_t t[4];
    memcpy(t, w + 4 * (i - 1), 4);
    // For every fourth word: rotate left one byte, pass each byte through the S-box and add the
    // round constant to the first byte; word 4 uses rcon[0], word 40 uses rcon[9].
    if (i % 4 == 0) {
      uint8_t first = t[0];
      t[0] = uint8_t(sbox[t[1]] ^ rcon[i / 4 - 1]);
      t[1] = sbox[t[2]];
      t[2] = sbox[t[3]];
      t[3] = sbox[first];
    }
    for (int k = 0; k < 4; k++) w[4 * i + k] = uint8_t(w[4 * (i - 4) + k] ^ t[k]);
    // t holds key material, so it is wiped after every step.
    SecureWipe(t, sizeof t);
  }
}

// Round keys as little-endian column words, converted once per call instead of per round.
struct KeyWords {
  // w[r][c] is column c of round r, read little-endian like the state words, so keys XOR straight
  // into the state.
  uint32_t w[11][4];
  explicit KeyWords(const uint8_t roundKeys[11][16]) {
    for (int r = 0; r < 11; r++)
      for (int c = 0; c < 4; c++) w[r][c] = LoadLe32(roundKeys[r] + 4 * c);
  }
  ~KeyWords() { SecureWipe(w, sizeof w); }
};

inline uint8_t B0(uint32_t v) { return uint8_t(v); }
inline uint8_t B1(uint32_t v) { return uint8_t(v >> 8); }
inline uint8_t B2(uint32_t v) { return uint8_t(v >> 16); }
inline uint8_t B3(uint32_t v) { return uint8_t(v >> 24); }

// Equivalent inverse cipher: round key 10 first, rounds 9..1 via decryptTables with the
// inverse-mixed keys, then the bare inverse S-box and round key 0, which AesInit leaves unmixed.
void DecryptBlock(const KeyWords& k, const uint8_t in[16], uint8_t out[16]) {
  const uint32_t(*t)[256] = decryptTables;
  uint32_t s0 = LoadLe32(in) ^ k.w[10][0], s1 = LoadLe32(in + 4) ^ k.w[10][1];
  uint32_t s2 = LoadLe32(in + 8) ^ k.w[10][2], s3 = LoadLe32(in + 12) ^ k.w[10][3];
  for (int r = 9; r >= 1; r--) {
    // Inverse ShiftRows by index: row r of new column c comes from old column c − r (mod 4), so n0
    // takes s0, s3, s2, s1.
    uint32_t n0 = t[0][B0(s0)] ^ t[1][B1(s3)] ^ t[2][B2(s2)] ^ t[3][B3(s1)] ^ k.w[r][0];
    uint32_t n1 = t[0][B0(s1)] ^ t[1][B1(s0)] ^ t[2][B2(s3)] ^ t[3][B3(s2)] ^ k.w[r][1];
    uint32_t n2 = t[0][B0(s2)] ^ t[1][B1(s1)] ^ t[2][B2(s0)] ^ t[3][B3(s3)] ^ k.w[r][2];
    uint32_t n3 = t[0][B0(s3)] ^ t[1][B1(s2)] ^ t[2][B2(s1)] ^ t[3][B3(s0)] ^ k.w[r][3];
    s0 = n0;
    s1 = n1;
    s2 = n2;
    s3 = n3;
  }
  const uint8_t* si = inverseSbox;
  StoreLe32(out, Word(si[B0(s0)], si[B1(s3)], si[B2(s2)], si[B3(s1)]) ^ k.w[0][0]);
  StoreLe32(out + 4, Word(si[B0(s1)], si[B1(s0)], si[B2(s3)], si[B3(s2)]) ^ k.w[0][1]);
  StoreLe32(out + 8, Word(si[B0(s2)], si[B1(s1)], si[B2(s0)], si[B3(s3)]) ^ k.w[0][2]);
  StoreLe32(out + 12, Word(si[B0(s3)], si[B1(s2)], si[B2(s1)], si[B3(s0)]) ^ k.w[0][3]);
}

// Forward cipher with unconverted keys, rows taken from column c + r. All input is loaded before
// any store, so in and out may be the same buffer, as AesCbcEncryptPortable needs.
void EncryptBlock(const KeyWords& k, const uint8_t in[16], uint8_t out[16]) {
  const uint32_t(*t)[256] = encryptTables;
  uint32_t s0 = LoadLe32(in) ^ k.w[0][0], s1 = LoadLe32(in + 4) ^ k.w[0][1];
  uint32_t s2 = LoadLe32(in + 8) ^ k.w[0][2], s3 = LoadLe32(in + 12) ^ k.w[0][3];
  for (int r = 1; r <= 9; r++) {
    uint32_t n0 = t[0][B0(s0)] ^ t[1][B1(s1)] ^ t[2][B2(s2)] ^ t[3][B3(s3)] ^ k.w[r][0];
    uint32_t n1 = t[0][B0(s1)] ^ t[1][B1(s2)] ^ t[2][B2(s3)] ^ t[3][B3(s0)] ^ k.w[r][1];
    uint32_t n2 = t[0][B0(s2)] ^ t[1][B1(s3)] ^ t[2][B2(s0)] ^ t[3][B3(s1)] ^ k.w[r][2];
    uint32_t n3 = t[0][B0(s3)] ^ t[1][B1(s0)] ^ t[2][B2(s1)] ^ t[3][B3(s2)] ^ k.w[r][3];
    s0 = n0;
    s1 = n1;
    s2 = n2;
    s3 = n3;
  }
  const uint8_t* sb = sbox;
  StoreLe32(out, Word(sb[B0(s0)], sb[B1(s1)], sb[B2(s2)], sb[B3(s3)]) ^ k.w[10][0]);
  StoreLe32(out + 4, Word(sb[B0(s1)], sb[B1(s2)], sb[B2(s3)], sb[B3(s0)]) ^ k.w[10][1]);
  StoreLe32(out + 8, Word(sb[B0(s2)], sb[B1(s3)], sb[B2(s0)], sb[B3(s1)]) ^ k.w[10][2]);
  StoreLe32(out + 12, Word(sb[B0(s3)], sb[B1(s0)], sb[B2(s1)], sb[B3(s2)]) ^ k.w[10][3]);
}

}  // namespace

// Tables count as built once sbox[0] is nonzero; BuildTables sets it to 0x63, so a second call
// does nothing.
void EnsureAesTables() {
  if (sbox[0] == 0) BuildTables();
}

// Each plaintext block is its decryption XOR the previous ciphertext block, starting from iv; iv
// ends as the last ciphertext block, so a later call continues the chain. Zero blocks leave iv
// unchanged.
void AesCbcDecryptPortable(const uint8_t roundKeys[11][16], uint8_t iv[16], uint8_t* data,
                           size_t blocks) {
  const KeyWords keys(roundKeys);
  uint8_t plain[16];
  for (; blocks > 0; blocks--, data += 16) {
    // Decrypts into a separate buffer because data still holds the ciphertext that becomes the
    // next iv.
    DecryptBlock(keys, data, plain);
    for (int i = 0; i < 16; i++) plain[i] ^= iv[i];
    memcpy(iv, data, 16);  // keep the ciphertext before it is overwritten
    memcpy(data, plain, 16);
  }
  SecureWipe(plain, sizeof plain);
}

// Each block is XORed with the previous ciphertext (iv at first) and then encrypted; the result is
// both output and next chaining value.
void AesCbcEncryptPortable(const uint8_t roundKeys[11][16], uint8_t iv[16], uint8_t* data,
                           size_t blocks) {
  const KeyWords keys(roundKeys);
  for (; blocks > 0; blocks--, data += 16) {
    for (int i = 0; i < 16; i++) data[i] ^= iv[i];
    EncryptBlock(keys, data, data);
    memcpy(iv, data, 16);
  }
}

#if !(defined(__i386__) || defined(__x86_64__))
// Off x86, the instruction entry points run the table code, so the dispatcher and the tests link
// everywhere.
void AesCbcDecryptNi(const uint8_t roundKeys[11][16], uint8_t iv[16], uint8_t* data,
                     size_t blocks) {
  AesCbcDecryptPortable(roundKeys, iv, data, blocks);
}
void AesCbcEncryptNi(const uint8_t roundKeys[11][16], uint8_t iv[16], uint8_t* data,
                     size_t blocks) {
  AesCbcEncryptPortable(roundKeys, iv, data, blocks);
}
#endif

AesDecryptor::AesDecryptor() { EnsureAesTables(); }

AesDecryptor::~AesDecryptor() {
  SecureWipe(iv, sizeof iv);
  SecureWipe(roundKeys, sizeof roundKeys);
  SecureWipe(derivedKey, sizeof derivedKey);
  SecureWipe(derivedIv, sizeof derivedIv);
}

// Replaces any earlier chain and keys. Only in decrypt mode do round keys 1..9 go through
// InvMixColumns; keys 0 and 10 stay as the schedule leaves them.
void AesDecryptor::AesInit(int32_t newMode, const uint8_t key[16], const uint8_t newIv[16]) {
  EnsureAesTables();
  mode = newMode;
  memcpy(iv, newIv, 16);
  ExpandKey(key, roundKeys);
  if (mode != kAesModeDecrypt) return;
  for (int r = 1; r <= 9; r++) {
    for (int c = 0; c < 4; c++) {
      // All four bytes of the column are read before StoreLe32 overwrites them, so the conversion
      // works in place.
      const uint8_t* b = roundKeys[r] + 4 * c;
      StoreLe32(roundKeys[r] + 4 * c, mixTables[0][b[0]] ^ mixTables[1][b[1]] ^
                                          mixTables[2][b[2]] ^ mixTables[3][b[3]]);
    }
  }
}

// Size 20 gives one block and returns 16; size 15 gives none and returns 0 with iv unchanged.
int32_t AesDecryptor::AesDecryptBlocks(uint8_t* buffer, int32_t size) {
  if (buffer == nullptr || size <= 0) return 0;
  size_t blocks = static_cast<size_t>(size) / 16;
  // The path is chosen on every call; both take the same key layout and advance iv alike.
  if (UsableCpuFeatures().aesni)
    AesCbcDecryptNi(roundKeys, iv, buffer, blocks);
  else
    AesCbcDecryptPortable(roundKeys, iv, buffer, blocks);
  return static_cast<int32_t>(blocks * 16);
}

AesEncryptor::AesEncryptor() { EnsureAesTables(); }

AesEncryptor::~AesEncryptor() {
  SecureWipe(iv_, sizeof iv_);
  SecureWipe(roundKeys_, sizeof roundKeys_);
}

// The keys stay in forward form; the encryptor has no mode and no InvMixColumns step.
void AesEncryptor::AesInit(const uint8_t key[16], const uint8_t iv[16]) {
  EnsureAesTables();
  memcpy(iv_, iv, 16);
  ExpandKey(key, roundKeys_);
}

int32_t AesEncryptor::AesEncryptBlocks(uint8_t* buffer, int32_t size) {
  if (buffer == nullptr || size <= 0) return 0;
  size_t blocks = static_cast<size_t>(size) / 16;
  if (UsableCpuFeatures().aesni)
    AesCbcEncryptNi(roundKeys_, iv_, buffer, blocks);
  else
    AesCbcEncryptPortable(roundKeys_, iv_, buffer, blocks);
  return static_cast<int32_t>(blocks * 16);
}
