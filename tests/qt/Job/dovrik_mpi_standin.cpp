// A stand-in for the cluster worker Dovrik_MPI, for the tests that run the
// launch scripts for real. Each rank writes "dovrik_mpi_rank_<rank>.report"
// into the data root (its argument, else VELMORA_DATA_PATH): what MPI told it
// and what the script exported, one "key=value" per line. "world" is rank 0's
// host and process id, broadcast, so that ranks of one world show one value;
// "rank_sum" is the sum of all ranks, reduced over the world.
#include <mpi.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

std::string env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool readWhole(const std::string& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    MPI_Init(&argc, &argv);
    int rank = -1;
    int size = 0;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    MPI_Comm_size(MPI_COMM_WORLD, &size);

    char world[128] = {};
    if (rank == 0) {
        char host[64] = {};
        gethostname(host, sizeof host - 1);
        std::snprintf(world, sizeof world, "%s:%ld", host, static_cast<long>(getpid()));
    }
    MPI_Bcast(world, sizeof world, MPI_CHAR, 0, MPI_COMM_WORLD);
    int rankSum = 0;
    MPI_Allreduce(&rank, &rankSum, 1, MPI_INT, MPI_SUM, MPI_COMM_WORLD);

    const std::string dataPath = env("VELMORA_DATA_PATH");
    const std::string parameterFile = env("MPI_MARLOWIND_PARAMETER_FILE");
    const std::string argument = argc > 1 ? argv[1] : "";
    const std::string root = argument.empty() ? dataPath : argument;

    std::string job, copy;
    const bool same = !parameterFile.empty() && readWhole(dataPath + "/dovrik_mpi.data", job) &&
                      readWhole(dataPath + "/MPI_JobFiles/" + parameterFile, copy) && !job.empty() && job == copy;

    std::ostringstream report;
    report << "rank=" << rank << "\n"
           << "size=" << size << "\n"
           << "world=" << world << "\n"
           << "rank_sum=" << rankSum << "\n"
           << "argument=" << argument << "\n"
           << "VELMORA_DATA_PATH=" << dataPath << "\n"
           << "MPI_MARLOWIND_PARAMETER_FILE=" << parameterFile << "\n"
           << "DESIRED_THREADS_PER_PROCESS=" << env("DESIRED_THREADS_PER_PROCESS") << "\n"
           << "MPI_NTASKS_PER_NODE=" << env("MPI_NTASKS_PER_NODE") << "\n"
           << "OMP_NUM_THREADS=" << env("OMP_NUM_THREADS") << "\n"
           << "parameter_file_is_job=" << (same ? 1 : 0) << "\n";

    // Written whole under a temporary name, so that a reader never sees half.
    const std::string path = root + "/dovrik_mpi_rank_" + std::to_string(rank) + ".report";
    const std::string temporary = path + ".part";
    bool written = false;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << report.str();
        written = static_cast<bool>(out);
    }
    written = written && std::rename(temporary.c_str(), path.c_str()) == 0;

    MPI_Finalize();
    return written ? 0 : 1;
}
