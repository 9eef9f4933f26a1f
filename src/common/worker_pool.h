#pragma once
// Pools of threads of the program's own, for long work that must not run on
// Qt's global pool: the window's thread waits on that one whenever it paints
// a large area or scales an image (Qt spreads such work over it), and work
// of seconds there would hold the window still.

class QString;
class QThreadPool;

// A new pool named `name`, one thread per core (at least two), for the life
// of the program: it is never destroyed, so that no work outlives it at exit,
// and its idle threads end on their own (and come back when needed). Made
// once by each user, kept in a function's static.
QThreadPool& lasting_worker_pool(const QString& name);
