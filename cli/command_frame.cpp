/*
 * Wraps every command body so that argument parsing, --help and all exceptions are handled in one
 * place, each mapped to an exit status.
 */
#include "cli/command_frame.h"

#include <iostream>
#include <new>

#include "support/progress.h"

namespace vantrel::cli {

int run_command_in_frame(const Command& command, const std::vector<std::string>& args,
                         const std::function<int(const Arguments&)>& body)
{
    try {
        const Arguments parsed = parse_arguments(args, command.options);
        // Help is answered before the parser's error, so --help works even on an otherwise wrong
        // line.
        if (parsed.help) {
            std::cout << command.usage;
            return 0;
        }
        if (!parsed.error.empty()) throw WrongCommandLine(parsed.error);
        return body(parsed);
    } catch (const WrongCommandLine& e) {
        std::cerr << e.what() << "\n\n" << command.usage;
        return exit_status(e.kind());
    } catch (const Error& e) {
        std::cerr << "Error: " << e.what() << "\n";
        return exit_status(e.kind());
    } catch (const Cancelled&) {
        return exit_status(ErrorKind::Cancelled);
    } catch (const std::bad_alloc&) {
        std::cerr << "Error: not enough memory for " << command.name << "\n";
        return exit_status(ErrorKind::Failed);
    } catch (const std::exception& e) {
        std::cerr << "Error: " << e.what() << "\n";
        return exit_status(ErrorKind::Failed);
    }
}

}  // namespace vantrel::cli
