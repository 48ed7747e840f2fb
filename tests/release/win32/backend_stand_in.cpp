// Stands in for the backend program in the packages that the tests build: a Windows program of
// its own, installed as tarvuno.exe beside the shell.
int main() {
  return 0;
}
