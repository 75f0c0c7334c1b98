#!/bin/sh
# Test certificates of the TLS tests (made once, kept in the tree): a test CA, a server certificate
# for localhost/127.0.0.1 signed by it, one for another name, one that has expired, and a second
# self-signed server with another key. pins.txt holds each server key's digest as the TLS bridge
# computes it (MD5 over the key bytes, each followed by itself shifted right by 3), worked out here
# in Python from the DER, not by the code under test.
set -e
cd "$(dirname "$0")"
rm -rf work && mkdir work
openssl req -x509 -newkey rsa:2048 -nodes -days 36500 -subj "/CN=Test Root" -keyout ca.key -out ca.crt 2>/dev/null
sign() {  # name subject alt [startdate enddate]
  openssl req -newkey rsa:2048 -nodes -subj "/CN=$2" -keyout "$1.key" -out work/$1.csr 2>/dev/null
  printf 'subjectAltName=%s\n' "$3" > work/$1.ext
  if [ -n "$4" ]; then
    touch work/index.txt; echo 1000 > work/serial
    cat > work/ca.cnf <<CNF
[ca]
default_ca = test
[test]
database = work/index.txt
serial = work/serial
new_certs_dir = work
default_md = sha256
policy = any
unique_subject = no
[any]
commonName = supplied
CNF
    openssl ca -batch -config work/ca.cnf -cert ca.crt -keyfile ca.key -in work/$1.csr -out "$1.crt" \
      -startdate "$4" -enddate "$5" -extfile work/$1.ext -notext 2>/dev/null
  else
    openssl x509 -req -in work/$1.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 36500 -extfile work/$1.ext \
      -out "$1.crt" 2>/dev/null
  fi
}
sign server localhost "DNS:localhost,IP:127.0.0.1"
sign wrong_name elsewhere.invalid "DNS:elsewhere.invalid"
sign expired localhost "DNS:localhost,IP:127.0.0.1" 20200101000000Z 20210101000000Z
openssl req -x509 -newkey rsa:2048 -nodes -days 36500 -subj "/CN=localhost" -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" \
  -keyout other.key -out other.crt 2>/dev/null
rm -rf work ca.srl
for n in server other; do
  openssl x509 -in $n.crt -pubkey -noout | openssl pkey -pubin -outform DER > /tmp/$$.der
  python3 - /tmp/$$.der $n >> pins.new <<'PY'
import hashlib, sys
d = open(sys.argv[1], 'rb').read()
def tlv(b, i):
    t = b[i]; l = b[i + 1]; i += 2
    if l & 0x80:
        k = l & 0x7f; l = int.from_bytes(b[i:i + k], 'big'); i += k
    return t, i, l
_, i, _ = tlv(d, 0)            # SubjectPublicKeyInfo
_, j, l = tlv(d, i); i = j + l # AlgorithmIdentifier
t, j, l = tlv(d, i)            # BIT STRING
assert t == 3
key = d[j + 1:j + l]           # without the unused-bits byte
buf = bytearray()
for c in key: buf += bytes([c, c >> 3])
print(sys.argv[2], hashlib.md5(buf).hexdigest())
PY
done
mv pins.new pins.txt
rm -f /tmp/$$.der
