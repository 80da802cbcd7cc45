// The editor's Verify off the page's thread: a copy of the game's program of
// its own, started with --verify-block, checks one block of the library the
// page posts ({library: bytes, name}) with the block validator and posts its
// answer back ({answer: text}). The page ends the worker after one answer.
'use strict';

self.onmessage = function(e) {
  var job = e.data;
  self.onmessage = null;  // one check a worker
  self.Module = {
    arguments: ['--verify-block', String(job.name)],
    preRun: [function() {
      self.Module.FS.mkdirTree('/verify');
      self.Module.FS.writeFile('/verify/library.plist', job.library);
    }],
    print: function() {},
    printErr: function(text) { console.warn(text); },
    onVerifyAnswer: function(text) { self.postMessage({answer: text}); },
  };
  importScripts('zelvor.js');
};
