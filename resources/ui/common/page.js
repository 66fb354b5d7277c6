// What every page of the program shares: queries to the program as promises, the product facts,
// and a guard for pictures named by outside text.
'use strict';

// Sends a query to the program: resolves with its answer, rejects with its error code.
function query(request) {
  return new Promise(function (resolve, reject) {
    if (typeof cefQuery !== 'function') { reject(-1); return; }
    cefQuery({request: request, persistent: false,
              onSuccess: function (reply) { resolve(reply); },
              onFailure: function (code) { reject(code); }});
  });
}

// The program's own origin; pictures come only from it or over https.
var INTERNAL_ORIGIN = 'yoreva://app';
function safePictureUrl(url) {
  if (typeof url !== 'string') return '';
  if (url.indexOf(INTERNAL_ORIGIN + '/') === 0) return url;
  try {
    return new URL(url).protocol === 'https:' ? url : '';
  } catch (e) {
    return '';
  }
}

// An element with its class and text; text goes in as text, never as markup.
function element(tag, className, text) {
  var node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined && text !== null) node.textContent = String(text);
  return node;
}

// Fills the elements that show the product facts.
function showProductFacts() {
  var facts = {
    'product-name': typeof productName === 'string' ? productName : '',
    'product-version': typeof productVersion === 'string' ? productVersion : '',
    'product-copyright': typeof productCopyright === 'string' ? productCopyright : ''
  };
  Object.keys(facts).forEach(function (id) {
    var node = document.getElementById(id);
    if (node) node.textContent = facts[id];
  });
}
