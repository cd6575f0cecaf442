/*
 * Turns the typed fields into an SFTP address, and an address back into fields. AddressOfFields
 * stops at the first field it refuses and leaves the reason in why. FolderFieldFor does the folder
 * part for a path that the server reported.
 */
#include "dialogs/remote_folder_fields.h"

namespace tf {

bool AddressOfFields(const RemoteFolderFields &fields, SftpAddress &address, std::string &why) {
    SftpAddress made;
    made.host = fields.server;
    // An IPv6 host is checked without its brackets: "[::1]" becomes "::1".
    if (made.host.size() >= 2 && made.host.front() == '[' && made.host.back() == ']')
        made.host = made.host.substr(1, made.host.size() - 2);
    made.user = fields.user;
    if (!made.user.empty())
        if (why = WhyNotUser(made.user); !why.empty())
            return false;
    if (why = WhyNotHost(made.host); !why.empty())
        return false;
    const std::string &folder = fields.folder;
    if (folder.empty() || folder == "~") {
        made.fromLogin = true;
    } else if (folder.starts_with("~/")) {
        made.fromLogin = true;
        made.path = folder.substr(2);
    } else if (folder.front() == '/') {
        made.path = folder;
    } else {
        // "backup" and "~backup" both count from the login folder; the "~" of the second stays
        // part of its name.
        made.fromLogin = true;
        made.path = folder;
    }
    if (!fields.port.empty() && !ParsePort(fields.port, made.port, &why))
        return false;
    // Read back as an address typed whole, so that the fields accept
    // exactly what such an address may hold.
    return ParseSftpAddress(FormatSftpAddress(made), address, &why);
}

RemoteFolderFields FieldsOfAddress(const SftpAddress &address) {
    RemoteFolderFields fields;
    fields.server = address.host;
    fields.user = address.user;
    fields.port = address.port == 0 ? "" : std::to_string(address.port);
    if (address.fromLogin)
        fields.folder = address.path.empty() ? "~" : "~/" + address.path;
    else
        fields.folder = address.path;
    return fields;
}

std::string FolderFieldFor(const std::string &folder, const std::string &home) {
    if (!home.empty() && home != "/") {
        if (folder == home)
            return "~";
        // The slash keeps a sibling out: with home "/home/u", "/home/u/x" gives "~/x" while
        // "/home/u2" stays whole.
        if (folder.starts_with(home + "/"))
            return "~/" + folder.substr(home.size() + 1);
    }
    return folder;
}

} // namespace tf
