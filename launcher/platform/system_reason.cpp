// The player's words for a system error, on every system: Windows errors are
// mapped to the same errno values before they get here.
#include "launcher/platform/platform.h"

#include <cerrno>
#include <cstring>

namespace launcher {

std::string systemReason(int error) {
    switch (error) {
    case EACCES:
#ifdef _WIN32
    // Windows refuses a file another program holds open with the same error.
    case EPERM: return "permiss\u00e3o negada (ou o arquivo est\u00e1 aberto em outro programa)";
    case ELOOP: return "o caminho passa por um atalho (link)";
#else
    case EPERM: return "permiss\u00e3o negada";
    case EDQUOT: return "a cota de disco acabou";
#endif
    case EROFS: return "o disco \u00e9 somente leitura";
    case ENOSPC: return "n\u00e3o h\u00e1 espa\u00e7o livre no disco";
    case EFBIG: return "arquivo grande demais para este disco";
    case ENAMETOOLONG: return "nome longo demais";
    case ENOENT: return "a pasta n\u00e3o existe";
    case ENOTDIR: return "parte do caminho n\u00e3o \u00e9 uma pasta";
    case EEXIST:
    case EISDIR: return "j\u00e1 existe algo com esse nome";
    case ENOTEMPTY: return "a pasta n\u00e3o est\u00e1 vazia";
    case EIO: return "erro de leitura ou grava\u00e7\u00e3o no disco";
    default: return std::strerror(error);
    }
}

}  // namespace launcher
