#pragma once
// The Basecamp connection's secrets in the desktop's Secret Service (libsecret), as one item.
// Without a Secret Service they are kept in this process's memory for the session only, and
// every answer says whether they will survive a restart ("persistent"). Nothing here logs a
// secret.
#include "lib/dispatcher.h"

namespace vorn::shell {

// get_basecamp_secrets -> {"secrets": {accessToken, refreshToken, clientSecret} or null, "persistent"}
// set_basecamp_secrets {accessToken?, refreshToken?, clientSecret?} -> {"persistent"}
// delete_basecamp_secrets -> {"persistent"}
void add_credential_commands(dispatcher& d);

}  // namespace vorn::shell
