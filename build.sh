set -e
cd /tmp/prof
g++ -std=c++17 -O2 -g -DNDEBUG -I/work/main/src/rules prof.cpp /work/main/src/rules/*.cpp -o prof
