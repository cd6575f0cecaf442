// Copies one file or folder tree through the platform layer, as the copy
// engine does for each entry: copy_path_driver SOURCE DESTINATION
#include "platform/name_collision.h"
#include "platform/op_result.h"
#include "platform/path_copy.h"

#include <cstdio>

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: copy_path_driver SOURCE DESTINATION\n");
        return 2;
    }
    tf::OpResult r = tf::CopyPath(argv[1], argv[2], tf::OnCollision::Overwrite);
    if (!r) {
        std::fprintf(stderr, "copy failed: %s\n", r.errorText().c_str());
        return 1;
    }
    return 0;
}
