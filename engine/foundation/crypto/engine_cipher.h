// The engine's cipher operations. Every table file, backup and remote frame
// is enciphered through these: the application's cipher callbacks when they
// are set on the engine object, otherwise the built-in Blowfish in CBC mode.
#pragma once

namespace vorlex {

// Makes a cipher context keyed with Key. Built in: a zero-filled 4,184-byte
// Blowfish context from the engine's allocator, keyed with a zero IV. The
// holder frees the context with DeAllocMem when ContextSize > 0.
void CryptoInit(const void* Key, int KeyLength, void*& Context, int& ContextSize);

// One 8-byte block in place, continuing the context's chain.
void EncryptBlock(void* Context, void* Block);
void DecryptBlock(void* Context, void* Block);
// Restarts the context's chain.
void CryptoReset(void* Context);

// Enciphers (deciphers) the Size div 8 whole blocks of Buffer in place as one
// CBC message; the last Size mod 8 bytes stay as they are. The context is
// reset afterwards, also when a block step raises, so every buffer is an
// independent message.
void Encrypt(void* Context, char* Buffer, int Size);
void Decrypt(void* Context, char* Buffer, int Size);

}  // namespace vorlex
