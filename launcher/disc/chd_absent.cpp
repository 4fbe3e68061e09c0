// The Windows build is made without libchdr: a CHD is still known by its
// magic, so the player is told why it is not read rather than "not an ISO".
#include "launcher/disc/containers.h"

namespace launcher {

OpenedDisc openChd(const std::string&) {
    return {nullptr, "Arquivos CHD n\u00e3o s\u00e3o suportados nesta vers\u00e3o para Windows; converta o disco para ISO ou BIN/CUE"};
}

}  // namespace launcher
