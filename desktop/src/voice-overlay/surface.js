import { PRODUCT_DOMAIN } from './constants.js';

const LOOPBACK_HOSTS = new Set(['localhost', '127.0.0.1']);

// The overlay only belongs on the product's own sites and on local
// development servers. The browser hands out the host name without port and
// in lower case; the comparison is a plain string one on purpose, so "[::1]"
// and names with a trailing dot stay off the list.
export function isZorvaDesktopSurface() {
  const hostName = window.location.hostname;
  return (
    LOOPBACK_HOSTS.has(hostName) ||
    hostName === PRODUCT_DOMAIN ||
    hostName.endsWith('.' + PRODUCT_DOMAIN)
  );
}
