// With public keys built in, the upgrader takes update.ini's instructions
// only when one of those keys signed them.
#pragma once

// True when `keysPem` holds no key (the build trusts any list, and `sign` is
// not looked at), or when `sign` is a signature over `list` and `load` by one
// of its keys and every entry of `list` has a digest, since the signature
// vouches for a file only through its digest. `sign` is null when update.ini
// has none; a key text that holds keys but cannot be read trusts nothing.
bool InstructionsTrusted(const char* keysPem, const char* list, const char* load, const char* sign);
