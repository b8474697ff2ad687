// How an endpoint text becomes host, port, SSL flag and region.
#include "storage/EndpointNormalization.h"

#include <gtest/gtest.h>

using namespace tessary;

namespace {

struct Case {
    const char* endpoint;
    const char* bucket;
    std::optional<QString> givenRegion;
    const char* host;
    qint64 port;
    bool useSSL;
    const char* region;
};

} // namespace

TEST(EndpointNormalization, TableOfEndpointForms)
{
    const Case cases[] = {
        // Without a scheme: an IPv4 address speaks plain HTTP on port 80, a name HTTPS on 443.
        {"192.168.1.20", "b1", std::nullopt, "192.168.1.20", 80, false, "us-east-1"},
        {"s3.eu-west-1.amazonaws.com", "b1", std::nullopt, "s3.eu-west-1.amazonaws.com", 443, true, "eu-west-1"},
        {"storage.example.com", "b1", std::nullopt, "storage.example.com", 443, true, "us-east-1"},
        // A bare IPv6 address is plain HTTP too, and its host stays as entered.
        {"::1", "b1", std::nullopt, "::1", 80, false, "us-east-1"},
        {"fd00::20", "b1", std::nullopt, "fd00::20", 80, false, "us-east-1"},
        // With a scheme: host and port of the URL, the scheme's port when none is given.
        {"http://10.0.0.5:9000", "b1", std::nullopt, "10.0.0.5", 9000, false, "us-east-1"},
        {"http://minio.local", "b1", std::nullopt, "minio.local", 80, false, "us-east-1"},
        {"https://s3.ap-south-1.example.com", "b1", std::nullopt, "s3.ap-south-1.example.com", 443, true, "ap-south-1"},
        {"HTTPS://S3.Eu-North-1.Example.com:8443/", "b1", std::nullopt, "s3.eu-north-1.example.com", 8443, true, "eu-north-1"},
        {"http://[::1]:9000", "b1", std::nullopt, "::1", 9000, false, "us-east-1"},
        // The bucket in front of the host is taken off.
        {"https://photos.s3.eu-central-1.example.com", "photos", std::nullopt, "s3.eu-central-1.example.com", 443, true, "eu-central-1"},
        {"photos.s3.eu-central-1.example.com", "photos", std::nullopt, "s3.eu-central-1.example.com", 443, true, "eu-central-1"},
        // ...but only as a whole label followed by a dot.
        {"https://photosbackup.example.com", "photos", std::nullopt, "photosbackup.example.com", 443, true, "us-east-1"},
        // A region already set stays, whatever the host says.
        {"https://s3.eu-west-1.amazonaws.com", "b1", QStringLiteral("eu-west-3"), "s3.eu-west-1.amazonaws.com", 443, true, "eu-west-3"},
        {"10.1.1.1", "b1", QStringLiteral("auto"), "10.1.1.1", 80, false, "auto"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.endpoint);
        StorageProfile profile;
        profile.endpoint = QString::fromUtf8(c.endpoint);
        profile.bucketName = QString::fromUtf8(c.bucket);
        profile.region = c.givenRegion;
        StorageProfile& result = normalizeProfileEndpoint(profile);
        EXPECT_EQ(&result, &profile);
        EXPECT_EQ(profile.host, QString::fromUtf8(c.host));
        EXPECT_EQ(profile.port, c.port);
        EXPECT_EQ(profile.useSSL, c.useSSL);
        EXPECT_EQ(profile.region, QString::fromUtf8(c.region));
        EXPECT_EQ(profile.endpoint, QString::fromUtf8(c.endpoint)); // the text as entered is kept
    }
}

TEST(EndpointNormalization, RejectsOtherSchemesAndUnparsableTexts)
{
    const struct {
        const char* endpoint;
        const char* message;
    } cases[] = {
        {"ftp://files.example.com", "Scheme must be either http or https"},
        {"s3://bucket", "Scheme must be either http or https"},
        {"http://exa mple.com", "End point is not a valid address: http://exa mple.com"},
        {"1.2.3.4:9000", "End point is not a valid address: 1.2.3.4:9000"},
        {"", "End point is not a valid address: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.endpoint);
        StorageProfile profile;
        profile.endpoint = QString::fromUtf8(c.endpoint);
        profile.bucketName = "b1";
        try {
            normalizeProfileEndpoint(profile);
            ADD_FAILURE() << "accepted";
        } catch (const EndpointFormatError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
        EXPECT_FALSE(profile.host); // nothing half-written
    }
}
