// Runs in the page before the program starts. The private data folder lives in the browser's
// IndexedDB: the folder is mounted from there and filled before main() runs, and written back
// after every save (Module.keepDataFile, called by the program) and whenever the page is hidden.
(function () {
  var dataRoot = '/persistent';
  var syncing = false;
  var again = false;
  var lastStamp = 0;

  Module.dataSyncs = 0;   // writes to IndexedDB finished so far
  Module.dataSyncPending = function () { return syncing || again; };

  function sync() {
    if (syncing) { again = true; return; }
    syncing = true;
    FS.syncfs(false, function (error) {
      syncing = false;
      Module.dataSyncs++;
      if (error) console.warn('[Storage] cannot write the data folder to IndexedDB: ' + error);
      if (Module.onDataSynced) Module.onDataSynced(error || null);
      if (again) { again = false; sync(); }
    });
  }

  // IndexedDB is brought up to date by comparing modification times in milliseconds; two
  // saves of one file within a millisecond would look unchanged. Every written file takes a
  // time later than any before it.
  Module.keepDataFile = function (path) {
    lastStamp = Math.max(Date.now(), lastStamp + 1);
    try { FS.utime(path, lastStamp, lastStamp); } catch (e) { /* gone again: nothing to keep */ }
    sync();
  };
  Module.syncDataFolder = sync;

  Module.preRun = [].concat(Module.preRun || []);
  Module.preRun.push(function () {
    FS.mkdir(dataRoot);
    FS.mount(IDBFS, {}, dataRoot);
    ENV.XDG_DATA_HOME = dataRoot;
    if (Module.analyticsUrl) ENV.QUARROW_ANALYTICS_URL = Module.analyticsUrl;
    addRunDependency('data-folder');
    FS.syncfs(true, function (error) {
      if (error) console.warn('[Storage] cannot read the data folder from IndexedDB: ' + error);
      removeRunDependency('data-folder');
    });
  });

  // A browser lets sound start only on a gesture, and a finger put down is not one: the audio
  // (SDL's AudioContext, made when the game opens its sound) resumes when a finger or button is
  // lifted or a key is pressed, and again whenever the browser has suspended it since.
  function resumeAudio() {
    var context = Module.SDL2 && Module.SDL2.audioContext;
    if (context && context.state === 'suspended') context.resume();
  }
  ['touchend', 'pointerup', 'mouseup', 'keydown'].forEach(function (type) {
    document.addEventListener(type, resumeAudio, true);
  });

  document.addEventListener('visibilitychange', function () {
    if (document.visibilityState === 'hidden' && Module.calledRun) sync();
  });
  window.addEventListener('pagehide', function () { if (Module.calledRun) sync(); });
})();
